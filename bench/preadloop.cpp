// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of the scan: one 45-byte pread per record over the whole file,
// in order, into one record area, and nothing else.
//
//   tolvar-bench-pread FILE
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/record_layout.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    constexpr off_t recordLength = platform::recordLength;
    const off_t records = status.st_size / recordLength;
    unsigned char record[recordLength];
    // Something of every record is used, so the reads cannot be dropped.
    unsigned checksum = 0;
    for (off_t n = 0; n < records; ++n) {
        if (pread(fd, record, recordLength, n * recordLength) < 0) {
            std::perror("pread");
            return 1;
        }
        checksum += record[0];
    }
    close(fd);
    return checksum == 1 ? 3 : 0;
}
