// SPDX-License-Identifier: GPL-2.0-or-later
// Times tolvar-dir import and measures its peak memory on a vCard file of
// 1,000,000 cards beside a CSV list of 1,000,000 lines, and on lists a
// tenth that size, to show that memory stays flat; and on a folder of
// 100,000 one-card files beside one file of the same cards.
//
//   tolvar-bench-import TOLVAR_DIR DATA_FOLDER [--quick]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int runs = 3;

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// A made-up name and number of the same length as real ones, the same for the same index.
std::string nameOf(long i) {
    static const char* first[] = {"Anna", "Bo", "Cecilia", "David", "Eva", "Fredrik", "Greta", "Hans"};
    static const char* last[] = {"Svensson", "Lindqvist", "Berg", "Holm", "Nilsson", "\u00c5kesson", "M\u00fcller"};
    return std::string(first[i % 8]) + " " + last[(i / 8) % 7] + " " + std::to_string(i);
}

std::string numberOf(long i, int kind) {
    return (kind == 0 ? "070-" : "08-") + std::to_string(1000000 + (i * 7919 + kind) % 9000000);
}

void writeCsv(const std::filesystem::path& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    out << "name,number\n";
    for (long i = 0; i < lines; ++i) out << nameOf(i) << ',' << numberOf(i, 0) << '\n';
}

// Names of four letters each that code page 437 lacks, for --transliterate.
void writeLettersCsv(const std::filesystem::path& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    out << "name,number\n";
    for (long i = 0; i < lines; ++i) out << "\u0141ukasz \u017B\u00F3\u0142\u0107 " << i << ',' << numberOf(i, 0) << '\n';
}

// A card as a phone exports it: version, names, two numbers for every
// fourth card, an e-mail address, and a small photo on every hundredth.
void writeCard(std::ostream& out, long i) {
    static const std::string photoLine = " " + std::string(74, 'Q') + "\r\n";
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << nameOf(i) << "\r\nN:;" << nameOf(i) << ";;;\r\n"
        << "TEL;TYPE=CELL:" << numberOf(i, 0) << "\r\n";
    if (i % 4 == 0) out << "item1.TEL:" << numberOf(i, 1) << "\r\nitem1.X-ABLabel:Work\r\n";
    out << "EMAIL;TYPE=INTERNET:person" << i << "@example.com\r\n";
    if (i % 100 == 0) {
        out << "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\n";
        for (int line = 0; line < 40; ++line) out << photoLine;
    }
    out << "END:VCARD\r\n";
}

void writeCards(const std::filesystem::path& path, long cards) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < cards; ++i) writeCard(out, i);
}

// The same cards one a file, named as sync programs name them (by an id,
// not in the order of the cards).
void writeCardFolder(const std::filesystem::path& folder, long cards) {
    std::filesystem::create_directories(folder);
    for (long i = 0; i < cards; ++i) {
        char name[32];
        (void)std::snprintf(name, sizeof name, "%08lx.vcf", (i * 2654435761L) % 4294967296L);
        std::ofstream out(folder / name, std::ios::binary);
        writeCard(out, i);
    }
}

std::uintmax_t folderBytes(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
    return bytes;
}

Run importOnce(const std::string& tool, const std::filesystem::path& list, const std::filesystem::path& output,
               const char* option) {
    std::filesystem::remove(output);
    std::vector<std::string> argv{tool, "import", list.string(), "-o", output.string()};
    if (option != nullptr) argv.emplace_back(option);
    const bench::Ran ran = bench::runTimed(argv, "", "");
    return Run{ran.seconds, ran.maxRssKiB, ran.status == 0};
}

// The median time and the largest peak of several runs.
Run measure(const std::string& tool, const std::filesystem::path& list, const std::filesystem::path& output,
            const char* option = nullptr) {
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) all.push_back(importOnce(tool, list, output, option));
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run result = all[runs / 2];
    for (const Run& r : all) {
        result.peakKiB = std::max(result.peakKiB, r.peakKiB);
        result.ok = result.ok && r.ok;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TOLVAR_DIR DATA_FOLDER [--quick]\n", argv[0]);
        return 2;
    }
    const std::string tool = argv[1];
    const std::filesystem::path data = std::filesystem::path(argv[2]) / "import";
    const bool quick = argc > 3 && std::string(argv[3]) == "--quick";
    const long large = quick ? 200'000 : 1'000'000;
    std::filesystem::create_directories(data);
    std::printf("| list | size | records written | import time (median of %d) | peak memory (max RSS) |\n", runs);
    std::printf("|---|---|---|---|---|\n");
    bool ok = true;
    for (const long count : {large / 10, large}) {
        for (const bool cards : {false, true}) {
            const std::filesystem::path list = data / ((cards ? "cards-" : "list-") + std::to_string(count) +
                                                       (cards ? ".vcf" : ".csv"));
            if (!std::filesystem::exists(list)) cards ? writeCards(list, count) : writeCsv(list, count);
            const std::filesystem::path output = data / "out.dat";
            const Run run = measure(tool, list, output);
            const auto records = std::filesystem::exists(output) ? std::filesystem::file_size(output) / 45 : 0;
            ok = ok && run.ok;
            std::printf("| %s, %ld %s | %.1f MB | %ju | %.3f s | %.2f MiB |\n", cards ? "vCard 3.0" : "CSV", count,
                        cards ? "cards" : "lines", static_cast<double>(std::filesystem::file_size(list)) / 1e6,
                        static_cast<std::uintmax_t>(records), run.seconds, static_cast<double>(run.peakKiB) / 1024.0);
        }
    }
    // The same number of lines, each with four letters given their nearest forms.
    const std::filesystem::path letters = data / ("letters-" + std::to_string(large) + ".csv");
    if (!std::filesystem::exists(letters)) writeLettersCsv(letters, large);
    const Run run = measure(tool, letters, data / "out.dat", "--transliterate");
    ok = ok && run.ok;
    std::printf("| CSV, %ld lines of 4 letters code page 437 lacks, --transliterate | %.1f MB | %ju | %.3f s | %.2f MiB |\n",
                large, static_cast<double>(std::filesystem::file_size(letters)) / 1e6,
                static_cast<std::uintmax_t>(std::filesystem::file_size(data / "out.dat") / 45), run.seconds,
                static_cast<double>(run.peakKiB) / 1024.0);

    // A folder of one-card files, as programs that sync contacts keep them,
    // beside one file of the same cards.
    constexpr long folderCards = 100'000;
    const std::filesystem::path folder = data / ("cards-" + std::to_string(folderCards));
    const std::filesystem::path oneFile = data / ("cards-" + std::to_string(folderCards) + ".vcf");
    if (!std::filesystem::exists(folder / "done")) {
        std::filesystem::remove_all(folder);
        writeCardFolder(folder, folderCards);
        std::ofstream(folder / "done") << "the cards are all written\n";
    }
    if (!std::filesystem::exists(oneFile)) writeCards(oneFile, folderCards);
    std::printf("\n| cards | size | records written | import time (median of %d) | peak memory (max RSS) |\n", runs);
    std::printf("|---|---|---|---|---|\n");
    for (const bool inFolder : {true, false}) {
        const Run cardsRun = measure(tool, inFolder ? folder : oneFile, data / "out.dat");
        ok = ok && cardsRun.ok;
        std::printf("| %ld %s | %.1f MB | %ju | %.3f s | %.2f MiB |\n", folderCards,
                    inFolder ? "one-card files in a folder" : "cards in one file",
                    static_cast<double>(inFolder ? folderBytes(folder) : std::filesystem::file_size(oneFile)) / 1e6,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(data / "out.dat") / 45), cardsRun.seconds,
                    static_cast<double>(cardsRun.peakKiB) / 1024.0);
    }
    if (!ok) std::fprintf(stderr, "an import failed\n");
    return ok ? 0 : 1;
}
