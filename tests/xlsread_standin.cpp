// Stands in for tallyvane-xlsread in the reader's tests and misbehaves on purpose. What it does
// is named by the workbook's file name (segv.xls, hang.xls, ...); the file itself is not read.
#include "XlsReadFrames.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace xlsread;

namespace {

void magic() { std::fwrite(kMagic, 1, sizeof kMagic, stdout); }
void dimensions(uint32_t rows, uint32_t columns) {
    const uint32_t d[2] = {rows, columns};
    writeRecord(stdout, TagDimensions, d, sizeof d);
}
void text(uint32_t row, uint32_t column, const std::string& s) {
    writeCell(stdout, TagText, row, column, s.data(), uint32_t(s.size()));
}
void end(uint32_t cells) { writeRecord(stdout, TagEnd, &cells, sizeof cells); }

unsigned long long soft(int resource) {
    rlimit l{};
    getrlimit(resource, &l);
    return l.rlim_cur == RLIM_INFINITY ? 0ULL : (unsigned long long)l.rlim_cur;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string mode = argv[1];
    mode = mode.substr(mode.find_last_of('/') + 1);
    mode = mode.substr(0, mode.find('.'));

    magic();
    if (mode == "segv") {
        dimensions(1, 1);
        std::fflush(stdout);
        std::raise(SIGSEGV);
    } else if (mode == "hang") {
        // Tells the test who to look for once the reader has given up.
        if (FILE* f = std::fopen((std::string(argv[1]) + ".pid").c_str(), "w")) {
            std::fprintf(f, "%d", int(getpid()));
            std::fclose(f);
        }
        dimensions(1, 1);
        std::fflush(stdout);
        for (;;)
            pause();
    } else if (mode == "trickle") { // keeps writing, a little at a time, and never ends
        dimensions(1, 1);
        for (;;) {
            text(0, 0, "x");
            std::fflush(stdout);
            usleep(2000);
        }
    } else if (mode == "garbage") {
        for (int i = 0; i < 5000; ++i)
            std::fputc((i * 7919) & 0xFF, stdout);
    } else if (mode == "short") { // stops before the end record
        dimensions(2, 2);
        text(0, 0, "物品名称");
    } else if (mode == "exit1") { // a complete answer, but the helper failed
        dimensions(1, 1);
        text(0, 0, "x");
        end(1);
        std::fflush(stdout);
        return 1;
    } else if (mode == "outside") { // a cell beyond the dimensions
        dimensions(2, 2);
        text(2, 0, "x");
        end(1);
    } else if (mode == "order") { // cells out of order
        dimensions(2, 2);
        text(1, 0, "b");
        text(0, 1, "a");
        end(2);
    } else if (mode == "count") { // the end record counts other cells than were sent
        dimensions(2, 2);
        text(0, 0, "a");
        end(2);
    } else if (mode == "trailing") { // bytes after the end record
        dimensions(1, 1);
        end(0);
        std::fputs("more", stdout);
    } else if (mode == "length") { // a record longer than the answer
        dimensions(1, 1);
        const char header[] = {TagText, '\xff', '\xff', 0, 0};
        std::fwrite(header, 1, sizeof header, stdout);
        end(0);
    } else if (mode == "kinds") { // every kind of cell the helper sends
        dimensions(3, 3);
        const int32_t whole = -42;
        writeCell(stdout, TagInt, 0, 0, &whole, sizeof whole);
        const double number = 0.1 + 0.2;
        writeCell(stdout, TagDouble, 0, 1, &number, sizeof number);
        text(1, 1, "螺纹钢");
        const int32_t code = -3;
        writeCell(stdout, TagUnreadable, 2, 2, &code, sizeof code);
        end(4);
    } else if (mode == "limits") { // reports the limits it runs under, as a text cell
        dimensions(1, 1);
        text(0, 0, std::to_string(soft(RLIMIT_AS)) + " " + std::to_string(soft(RLIMIT_CPU)) +
                       " " + std::to_string(soft(RLIMIT_CORE)));
        end(1);
    } else if (mode == "refusal") { // FreeXL's own refusal, passed on
        const int32_t payload[2] = {StagePassword, 0};
        writeRecord(stdout, TagFailure, payload, sizeof payload);
        end(0);
    } else {
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 3;
}
