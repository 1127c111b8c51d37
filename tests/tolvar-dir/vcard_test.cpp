// SPDX-License-Identifier: GPL-2.0-or-later
// The card reader: each TEL of a card as a record, with the card's name,
// from the forms that phones and mail programs write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {
namespace {

// These tests hand short vCard texts to the card reader and compare what comes out with tables of
// expected results. Most go through one helper, which pulls cards until the reader stops and
// flattens each into name and number pairs, keeping refusals as text and the count of cards
// without a number. Tests that need a field the pairs lack, such as a line or the cut mark, call
// the reader directly. Others check the guess whether a text is a vCard at all, and the writer,
// whose cards are compared octet by octet and also read back.
struct Listed {
    std::string name;
    std::string number;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this operator through the namespace of its argument and uses it to print values
// that differ. The braces and bar keep an empty number visible: Ann without one prints as {Ann|}.
std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    return out << '{' << listed.name << '|' << listed.number << '}';
}

// Records and errors each keep the order in which the reader gave them, across all cards of the
// text, so comparing the vectors also checks order.
struct ReadResult {
    std::vector<Listed> records;
    std::vector<std::string> errors;  // "line N: message"
    std::size_t withoutNumber = 0;
};

ReadResult readAll(const std::string& text) {
    ReadResult result;
    VcardReader reader = startVcard(text);
    VcardCard card;
    VcardError error;
    for (;;) {
        const VcardStatus status = readVcard(reader, card, error);
        // Both states end the loop without an entry in errors. Only an error that concerns a
        // single card lets the reading go on.
        if (status == VcardStatus::end || status == VcardStatus::failed) break;
        if (status == VcardStatus::error) {
            result.errors.push_back("line " + std::to_string(error.line) + ": " + error.message);
            // A refused card must not reach the loop below, which would list whatever the card
            // variable holds; the next call goes on with the cards after it.
            continue;
        }
        // The name is taken once the whole card has been read, which is why an FN that follows its
        // TELs still names them. A card with three TELs gives three records of the same name.
        for (const VcardNumber& number : card.numbers) result.records.push_back({card.name, number.text});
    }
    // The reader keeps this count itself over all its cards, so it is complete only after the
    // loop.
    result.withoutNumber = reader.cardsWithoutNumber;
    return result;
}

// The text is a std::string rather than a literal because some cases are put together at run time,
// such as the long photo and the cards with a PRODID.
struct CardCase {
    const char* what;
    std::string text;
    std::vector<Listed> records;
};

// In the soft break case, =C3=98 is the two UTF-8 octets of U+00D8, the '=' at each line end joins
// "rs" to "ted", and =20 gives the blank before Hans. In the folding case "\n  Berg" has two
// blanks: the fold takes one and the other stays as the gap in "Ann Berg".
const std::vector<CardCase> cardCases = {
    {"one card, CR LF", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Berg\r\nTEL:555-0100\r\nEND:VCARD\r\n",
     {{"Ann Berg", "555-0100"}}},
    {"LF only, any letter case, no last line end", "begin:vCard\nversion:3.0\nfn:Ann\ntel:1\nEnd:VCARD",
     {{"Ann", "1"}}},
    {"blanks after the card's bounds", "BEGIN:VCARD \nFN:Ann\nTEL:1\nEND:VCARD\t\n", {{"Ann", "1"}}},
    {"one record per TEL, in the order of the file, FN after them",
     "BEGIN:VCARD\nTEL;TYPE=CELL:1\nTEL;TYPE=WORK:2\nFN:Bo\nTEL:3\nEND:VCARD\n",
     {{"Bo", "1"}, {"Bo", "2"}, {"Bo", "3"}}},
    {"folded lines drop the line end and one blank or tab",
     "BEGIN:VCARD\nFN:Ann\n  Berg\nTE\n\tL;TYPE=CELL:555-\n 0100\nEND:VCARD\n", {{"Ann Berg", "555-0100"}}},
    {"escapes in text values", "BEGIN:VCARD\nFN:Berg\\, Ann\\; \\\\x\\q\nTEL:1\\,2\nEND:VCARD\n",
     {{"Berg, Ann; \\x\\q", "1,2"}}},
    {"a newline escape stays a line break, for the code page rules to judge", "BEGIN:VCARD\nFN:a\\nb\\Nc\nTEL:1\nEND:VCARD\n",
     {{"a\nb\nc", "1"}}},
    {"property groups", "BEGIN:VCARD\nFN:Ann\nitem1.TEL:555\nitem1.X-ABLabel:Summer\nEND:VCARD\n", {{"Ann", "555"}}},
    {"bare 2.1 parameters and quoted parameter values holding ; and :",
     "BEGIN:VCARD\nVERSION:2.1\nFN:Ann\nTEL;CELL;PREF:1\nTEL;X-COUCHDB-UUID=\"a:b;c\";TYPE=HOME:2\nEND:VCARD\n",
     {{"Ann", "1"}, {"Ann", "2"}}},
    {"a quoted-printable soft line break followed by a folded line",
     "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:An=\n na\nTEL;ENCODING=QUOTED-PRINTABLE:55=\n\t5\nEND:VCARD\n",
     {{"Anna", "555"}}},
    {"quoted-printable with soft line breaks",
     "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=98rs=\nted=\n=20Hans\nTEL:1\nEND:VCARD\n",
     {{"\u00d8rsted Hans", "1"}}},
    {"a bare QUOTED-PRINTABLE word, and an '=' that escapes nothing",
     "BEGIN:VCARD\nFN;QUOTED-PRINTABLE:A=3DB =Q\nTEL:1\nEND:VCARD\n", {{"A=B =Q", "1"}}},
    {"another character set through iconv",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-2;ENCODING=QUOTED-PRINTABLE:=A3ukasiewicz;Jan\nTEL:1\nEND:VCARD\n",
     {{"Jan \u0141ukasiewicz", "1"}}},
    {"a soft break in a property no record takes does not start a property",
     "BEGIN:VCARD\nFN:Ann\nNOTE;ENCODING=QUOTED-PRINTABLE:call=0D=0A=\nTEL:999 after six\nTEL:1\nEND:VCARD\n",
     {{"Ann", "1"}}},
    {"without FN the name is Given Additional Family",
     "BEGIN:VCARD\nN:Berg;Erik;Johan;Dr.;Jr.\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nN:Berg;;;;\nTEL:2\nEND:VCARD\n"
     "BEGIN:VCARD\nN:Berg\\;s;Ann,Lisa\nFN:\nTEL:3\nEND:VCARD\n",
     {{"Erik Johan Berg", "1"}, {"Berg", "2"}, {"Ann Lisa Berg;s", "3"}}},
    {"tel: URIs of 4.0 lose their scheme, and an extension is written after the number as x",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Simon\nTEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\n"
     "TEL:TEL:+1-2\nEND:VCARD\n",
     {{"Simon", "+1-418-656-9254x102"}, {"Simon", "+1-2"}}},
    {"a folded base64 photo, however long, is skipped whole",
     "BEGIN:VCARD\nFN:Ann\nPHOTO;ENCODING=b;TYPE=JPEG:" + std::string(100, 'Q') +
         [] {
             // The lambda is called on the spot to build the folds. With the first 100 characters
             // they make 100 + 2000 * 74 = 148,100 characters of one property, after which TEL:1
             // must still be found.
             std::string folds;
             for (int i = 0; i < 2000; ++i) folds += "\n " + std::string(74, 'A');
             return folds;
         }() +
         "\nTEL:1\nEND:VCARD\n",
     {{"Ann", "1"}}},
    {"a 2.1 base64 photo on lines of their own, ended by an empty line",
     "BEGIN:VCARD\nVERSION:2.1\nFN:Ann\nPHOTO;BASE64;JPEG:/9j/4AAQ\n  SkZJRgAB\nAQEASABI\nAAD/2w==\n\nTEL:1\nEND:VCARD\n",
     {{"Ann", "1"}}},
    {"lines outside a card, a byte order mark and blank lines are passed over",
     "\xEF\xBB\xBF\r\nnoise\nFN:Nobody\nTEL:0\n\nBEGIN:VCARD\nFN:Ann\n\nTEL:1\nEND:VCARD\nTEL:9\n", {{"Ann", "1"}}},
    {"an empty TEL is no number, a tel: URI with nothing after it neither",
     "BEGIN:VCARD\nFN:Ann\nTEL:\nEND:VCARD\nBEGIN:VCARD\nFN:Bo\nTEL: \nTEL;VALUE=uri:tel:\nTEL:2\nEND:VCARD\n",
     {{"Bo", "2"}}},
};

// The order of preference is FN, N, ORG, NICKNAME, whatever their order in the card: in the first
// case FN comes last and still wins. A property that is blank, or an N with nothing but
// separators, passes the choice on to the next.
TEST(VcardReader, ACardWithoutFnOrNIsNamedByItsOrgElseItsNickname) {
    const struct {
        const char* what;
        std::string text;
        std::string name;
        // Lines count from 1 with BEGIN:VCARD as the first, and this is the line of the property
        // that gave the name, not that of the card.
        long nameLine;
    } cases[] = {
        {"FN first", "BEGIN:VCARD\nORG:Acme\nNICKNAME:Kalle\nN:Berg;Ann\nFN:Ann B\nTEL:1\nEND:VCARD\n", "Ann B", 5},
        {"then N", "BEGIN:VCARD\nNICKNAME:Kalle\nORG:Acme\nN:Berg;Ann\nTEL:1\nEND:VCARD\n", "Ann Berg", 4},
        {"then ORG, its units joined", "BEGIN:VCARD\nNICKNAME:Kalle\nORG:Acme AB;Sales\\; North\nTEL:1\nEND:VCARD\n",
         "Acme AB Sales; North", 3},
        {"then the first NICKNAME", "BEGIN:VCARD\nFN:\nN:;;;;\nNICKNAME:Kalle,KB\nTEL:1\nEND:VCARD\n", "Kalle", 4},
        {"a blank FN is no name", "BEGIN:VCARD\nFN: \nORG:Acme\nTEL:1\nEND:VCARD\n", "Acme", 3},
    };
    for (const auto& c : cases) {
        VcardReader reader = startVcard(c.text);
        VcardCard read;
        VcardError error;
        // An assertion, not an expectation, since the name and line mean nothing unless a card was
        // read.
        ASSERT_EQ(readVcard(reader, read, error), VcardStatus::card) << c.what << ": " << error.message;
        EXPECT_EQ(read.name, c.name) << c.what;
        EXPECT_EQ(read.nameLine, c.nameLine) << c.what;
    }
}

TEST(VcardReader, EachNumberOfACardIsARecordWithTheCardsName) {
    for (const CardCase& c : cardCases) {
        const ReadResult result = readAll(c.text);
        EXPECT_EQ(result.records, c.records) << c.what;
        // The streamed part is evaluated only when the expectation fails, and then there is at
        // least one error, so front() is never called on an empty vector. The later tests rely on
        // the same thing.
        EXPECT_TRUE(result.errors.empty()) << c.what << ": " << result.errors.front();
    }
}

// The last card has neither a number nor a name. It is counted like the first and is no error,
// because a missing name matters only where there is a number to list.
TEST(VcardReader, CardsWithoutANumberAreCountedNotListed) {
    const ReadResult result = readAll(
        "BEGIN:VCARD\nFN:Mail Only\nEMAIL:a@b\nEND:VCARD\nBEGIN:VCARD\nFN:Ann\nTEL:1\nEND:VCARD\n"
        "BEGIN:VCARD\nEMAIL:c@d\nEND:VCARD\n");
    EXPECT_EQ(result.records, (std::vector<Listed>{{"Ann", "1"}}));
    EXPECT_EQ(result.withoutNumber, 2u);
    EXPECT_TRUE(result.errors.empty());
}

// The PRODID that tolvar-dir's export writes, spelt out.
const std::string ours = "PRODID:-//tolvar//NONSGML tolvar-dir//EN\n";

// PRODID may follow the TELs, so whether an empty TEL counts can be settled only when the card is
// complete, and the answer must not carry over to the next card. The property name matches in any
// letter case, but the value must match exactly and in full, apart from blanks after it.
TEST(VcardReader, InACardOfOursAnEmptyTelIsARecordWithoutANumberInItsPlace) {
    const CardCase cases[] = {
        {"among the numbers", "BEGIN:VCARD\nVERSION:3.0\n" + ours + "FN:Ann\nTEL:1\nTEL:\nTEL:2\nEND:VCARD\n",
         {{"Ann", "1"}, {"Ann", ""}, {"Ann", "2"}}},
        {"the card's only TEL", "BEGIN:VCARD\n" + ours + "FN:--- Doctors ---\nTEL:\nEND:VCARD\n",
         {{"--- Doctors ---", ""}}},
        {"PRODID after the TELs, in other letter case, blanks after it",
         "BEGIN:VCARD\nFN:Ann\nTEL:\nTEL:1\nprodid:-//tolvar//NONSGML tolvar-dir//EN \nEND:VCARD\n",
         {{"Ann", ""}, {"Ann", "1"}}},
        {"a PRODID of another program", "BEGIN:VCARD\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\nFN:Ann\nTEL:\n"
         "TEL:1\nEND:VCARD\n", {{"Ann", "1"}}},
        {"ours in other letter case is another", "BEGIN:VCARD\nPRODID:-//TOLVAR//NONSGML TOLVAR-DIR//EN\nFN:Ann\n"
         "TEL:\nTEL:1\nEND:VCARD\n", {{"Ann", "1"}}},
        {"ours only as the start of another", "BEGIN:VCARD\nPRODID:-//tolvar//NONSGML tolvar-dir//EN 2\nFN:Ann\n"
         "TEL:\nTEL:1\nEND:VCARD\n", {{"Ann", "1"}}},
        {"the card before it was ours, this one is not",
         "BEGIN:VCARD\n" + ours + "FN:Ann\nTEL:\nEND:VCARD\nBEGIN:VCARD\nFN:Bo\nTEL:\nTEL:2\nEND:VCARD\n",
         {{"Ann", ""}, {"Bo", "2"}}},
    };
    for (const CardCase& c : cases) {
        const ReadResult result = readAll(c.text);
        EXPECT_EQ(result.records, c.records) << c.what;
        EXPECT_TRUE(result.errors.empty()) << c.what << ": " << result.errors.front();
        // An empty TEL that is kept as a record also keeps its card out of this count, even where
        // it is the only TEL.
        EXPECT_EQ(result.withoutNumber, 0u) << c.what;
    }
    // The line of a record without a number is that of its TEL.
    VcardReader reader = startVcard("BEGIN:VCARD\nFN:Ann\nTEL:1\nTEL:\n" + ours + "END:VCARD\n");
    VcardCard card;
    VcardError error;
    ASSERT_EQ(readVcard(reader, card, error), VcardStatus::card) << error.message;
    ASSERT_EQ(card.numbers.size(), 2u);
    EXPECT_EQ(card.numbers[1].line, 4);
}

TEST(VcardReader, ACardWhoseTelsAreAllEmptyIsACardWithoutANumberUnlessItIsOurs) {
    // Another program's card, and a card of ours without a name (no record can come of it).
    const ReadResult result = readAll("BEGIN:VCARD\nFN:Pharmacy\nTEL:\nTEL: \nEND:VCARD\n"
                                      "BEGIN:VCARD\nPRODID:-//Google Inc.//Google Contacts//EN\nFN:Ann\nTEL:\n"
                                      "END:VCARD\n"
                                      "BEGIN:VCARD\n" + ours + "FN:\nN:;;;;\nTEL:\nEND:VCARD\n"
                                      "BEGIN:VCARD\n" + ours + "FN:Pharmacy\nTEL:\nEND:VCARD\n");
    EXPECT_EQ(result.records, (std::vector<Listed>{{"Pharmacy", ""}}));
    // The first three cards: two of other programs and the nameless one of ours. Only the fourth
    // has both our PRODID and a name to list.
    EXPECT_EQ(result.withoutNumber, 3u);
    EXPECT_TRUE(result.errors.empty());
}

// Errors are compared as whole strings, with the "line N: " that readAll puts in front, so the
// cases fix the line numbers and the wording together.
struct FaultCase {
    const char* what;
    std::string text;
    std::vector<std::string> errors;
    std::vector<Listed> records;  // the sound cards around the faulty one
};

// A fault of the card as a whole is reported at its BEGIN line, a fault in a property's text at
// that property's line. When END:VCARD is missing, the next BEGIN:VCARD both ends the faulty card
// and starts its own, so Bo is still read. The single octet "A" is half a UTF-16 unit and so
// cannot be decoded.
TEST(VcardReader, AFaultyCardIsRefusedWithItsLineAndTheOthersRead) {
    const std::string sound = "BEGIN:VCARD\nFN:Bo\nTEL:2\nEND:VCARD\n";
    const FaultCase cases[] = {
        {"a number without a name", "BEGIN:VCARD\nFN:\nTEL:1\nEND:VCARD\n" + sound,
         {"line 1: the card has a number but no name (FN, N, ORG or NICKNAME)"}, {{"Bo", "2"}}},
        {"a number and an empty TEL without a name, in a card of ours",
         "BEGIN:VCARD\n" + ours + "FN:\nTEL:\nTEL:1\nEND:VCARD\n" + sound,
         {"line 1: the card has a number but no name (FN, N, ORG or NICKNAME)"}, {{"Bo", "2"}}},
        {"no END:VCARD before the next card", "BEGIN:VCARD\nFN:Ann\nTEL:1\n" + sound,
         {"line 1: the card that starts here has no END:VCARD before line 4"}, {{"Bo", "2"}}},
        {"no END:VCARD at the end", sound + "BEGIN:VCARD\nFN:Ann\nTEL:1\n",
         {"line 5: the card that starts here has no END:VCARD"}, {{"Bo", "2"}}},
        {"an unknown character set", "BEGIN:VCARD\nFN;CHARSET=X-NONE:Ann\nTEL:1\nEND:VCARD\n" + sound,
         {"line 2: FN: the character set 'X-NONE' is not known"}, {{"Bo", "2"}}},
        {"text not in its character set", "BEGIN:VCARD\nFN;CHARSET=UTF-16LE:A\nTEL:1\nEND:VCARD\n" + sound,
         {"line 2: FN: not UTF-16LE text"}, {{"Bo", "2"}}},
    };
    for (const FaultCase& c : cases) {
        const ReadResult result = readAll(c.text);
        EXPECT_EQ(result.errors, c.errors) << c.what;
        EXPECT_EQ(result.records, c.records) << c.what;
    }
}

TEST(VcardReader, HostileCardsAreBounded) {
    std::string many = "BEGIN:VCARD\nFN:Ann\n";
    for (std::size_t i = 0; i <= maxCardNumbers; ++i) many += "TEL:" + std::to_string(i) + "\n";
    many += "END:VCARD\n";
    const ReadResult tooMany = readAll(many);
    ASSERT_EQ(tooMany.errors.size(), 1u);
    EXPECT_EQ(tooMany.errors[0], "line " + std::to_string(3 + maxCardNumbers) + ": the card has more than " +
                                     std::to_string(maxCardNumbers) + " numbers (TEL)");

    // Empty TELs count in a card of ours, which never holds more TELs than that;
    // in another card they are no numbers and do not count.
    const auto halfEmpty = [](const std::string& head) {
        std::string card = "BEGIN:VCARD\n" + head + "FN:Ann\n";
        // Twice maxCardNumbers TELs, of which every second is empty. Counting only the real
        // numbers gives exactly the limit, which is still allowed; counting all of them passes it
        // halfway through.
        for (std::size_t i = 0; i < maxCardNumbers; ++i) card += "TEL:" + std::to_string(i) + "\nTEL:\n";
        return card + "END:VCARD\n";
    };
    const ReadResult foreign = readAll(halfEmpty(""));
    EXPECT_TRUE(foreign.errors.empty());
    EXPECT_EQ(foreign.records.size(), maxCardNumbers);
    const ReadResult ofOurs = readAll(halfEmpty(ours));
    // BEGIN, PRODID and FN come first: TEL number 101 is line 4 + 100.
    EXPECT_EQ(ofOurs.errors, (std::vector<std::string>{"line " + std::to_string(4 + maxCardNumbers) +
                                                         ": the card has more than " +
                                                         std::to_string(maxCardNumbers) + " numbers (TEL)"}));
    EXPECT_TRUE(ofOurs.records.empty());
    std::string onlyEmpty = "BEGIN:VCARD\n" + ours + "FN:Ann\n";
    // However many TELs follow the one that passes the limit, the card gives a single error, with
    // the line of that TEL.
    for (int i = 0; i < 100000; ++i) onlyEmpty += "TEL:\n";
    EXPECT_EQ(readAll(onlyEmpty + "END:VCARD\n").errors,
              (std::vector<std::string>{"line " + std::to_string(4 + maxCardNumbers) + ": the card has more than " +
                                        std::to_string(maxCardNumbers) + " numbers (TEL)"}));

    // A name longer than any field is kept only as far as a field reaches, and marked.
    VcardReader reader = startVcard("BEGIN:VCARD\nFN:" + std::string(100000, 'x') + "\nTEL:1\nEND:VCARD\n");
    VcardCard card;
    VcardError error;
    ASSERT_EQ(readVcard(reader, card, error), VcardStatus::card);
    EXPECT_TRUE(card.nameCut);
    EXPECT_LE(card.name.size(), 16384u);
    // What is kept is the start of the name. The bound above is an upper limit only and leaves the
    // exact place of the cut open.
    EXPECT_EQ(card.name.substr(0, 30), std::string(30, 'x'));
}

// Blank lines before the line and blanks around it are ignored, as is letter case, but the line
// must be BEGIN:VCARD and nothing more. A BEGIN:VCARD further down does not count once another
// line has come first.
TEST(VcardGuess, TheFirstLineThatIsNotBlankDecides) {
    EXPECT_TRUE(startsWithVcard("BEGIN:VCARD\r\nVERSION:3.0"));
    EXPECT_TRUE(startsWithVcard("\r\n\n  begin:vcard  \nx"));
    EXPECT_TRUE(startsWithVcard("Begin:VCard"));
    EXPECT_FALSE(startsWithVcard("name,number\nBEGIN:VCARD\n"));
    EXPECT_FALSE(startsWithVcard("BEGIN:VCARDS\n"));
    EXPECT_FALSE(startsWithVcard(""));
}

TEST(VcardGuess, AByteOrderMarkAtTheStartIsPassedOver) {
    EXPECT_TRUE(startsWithVcard("\xEF\xBB\xBF\r\nBEGIN:VCARD\r\n"));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the B and E of BEGIN would become part of \xBF.
    EXPECT_TRUE(startsWithVcard("\xEF\xBB\xBF" "BEGIN:VCARD"));
    // Only at the very start is it a mark: elsewhere it is text of the line.
    EXPECT_FALSE(startsWithVcard("\n\xEF\xBB\xBF" "BEGIN:VCARD\n"));
    EXPECT_FALSE(startsWithVcard("\xEF\xBB\xBF"));
}

// Builds a record of fixed width: the name padded with blanks to nameWidth, then the number to
// numberWidth. The number therefore starts at offset nameWidth, and resize would cut a longer
// value to fit.
std::string recordOf(const std::string& name, const std::string& number) {
    std::string bytes = name;
    bytes.resize(nameWidth, ' ');
    std::string numberBytes = number;
    numberBytes.resize(numberWidth, ' ');
    return bytes + numberBytes;
}

// The card of one record, or of a name with the numbers of several.
std::string vcardOf(const std::string& record, std::string_view uid = "u-1") {
    std::string card;
    // The second part runs from nameWidth to the end of the record, so a record with further
    // number fields appended gives a card with a TEL for each.
    appendCard(card, std::string_view(record).substr(0, nameWidth), std::string_view(record).substr(nameWidth), uid);
    return card;
}

TEST(VcardWriter, ACardIsVersion3WithCrLfEscapesAndFolds) {
    const std::string head = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//tolvar//NONSGML tolvar-dir//EN\r\n";
    // The comma in the name separates family from given name in N, while in FN it is text and
    // needs its backslash.
    EXPECT_EQ(vcardOf(recordOf("Svensson, Anna", "555-1234")),
              head + "UID:u-1\r\nFN:Svensson\\, Anna\r\nN:Svensson;Anna;;;\r\n"
              "TEL:555-1234\r\nEND:VCARD\r\n");
    // Without a comma the whole name becomes the family part of N. An empty number still gets its
    // TEL line, which is what lets the record survive being read back.
    EXPECT_EQ(vcardOf(recordOf("A;B\\C", ""), "a;b"),
              head + "UID:a\\;b\r\nFN:A\\;B\\\\C\r\nN:A\\;B\\\\C;;;;\r\nTEL:\r\n"
              "END:VCARD\r\n");
    // A name's numbers, one TEL each in the order given.
    const std::string threeNumbers = recordOf("Ek", "1") + recordOf("", "3 3").substr(nameWidth) +
                                     recordOf("", "2").substr(nameWidth);
    // The blank padding of each field is dropped, but the blank inside "3 3" belongs to the number
    // and stays.
    EXPECT_EQ(vcardOf(threeNumbers),
              head + "UID:u-1\r\nFN:Ek\r\nN:Ek;;;;\r\nTEL:1\r\nTEL:3 3\r\nTEL:2\r\n"
              "END:VCARD\r\n");

    // A number that begins with the URI scheme itself comes back whole, and so does none.
    for (const std::string number : {"tel:123", "TEL:1,2;3\\", ""}) {
        // The empty number comes back only because the card carries our PRODID; from another
        // program's card it would yield no record.
        const ReadResult back = readAll(vcardOf(recordOf("Ann", number)));
        EXPECT_EQ(back.records, (std::vector<Listed>{{"Ann", number}})) << number;
    }

    // 30 box-drawing glyphs are 90 octets: no line passes 75, and no fold splits a character.
    const std::string card = vcardOf(recordOf(std::string(30, '\xCD'), "1"));
    std::size_t start = 0;
    std::string unfolded;
    while (start < card.size()) {
        const std::size_t end = card.find("\r\n", start);
        // Every line, the last included, must end in CR LF. Going on with npos would wrap end + 2
        // round to 1 and send the walk back to the start of the card.
        ASSERT_NE(end, std::string::npos);
        const std::string line = card.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        ASSERT_FALSE(line.empty());
        // UTF-8 continuation octets have the top bits 10, so masking with 0xC0 gives 0x80 for
        // them. On a folded line the octet to test is the one after the blank. U+2550 is E2 95 90:
        // a line may start with E2, but not with 95 or 90.
        EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80u) << line;
        // A continuation loses its blank and joins the text before it; any other line gets a
        // newline in front. Each property thus stands between newlines, and the search below
        // matches FN only if it holds the 30 glyphs and nothing else.
        unfolded += line[0] == ' ' ? line.substr(1) : "\n" + line;
        start = end + 2;
    }
    std::string glyphs;
    for (int i = 0; i < 30; ++i) glyphs += "\u2550";
    EXPECT_NE(unfolded.find("\nFN:" + glyphs + "\n"), std::string::npos) << unfolded;
}

}  // namespace
}  // namespace dirtool
