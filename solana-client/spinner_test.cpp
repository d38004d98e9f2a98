/*
 * Checks the spinner's exact bytes by drawing into a temporary file. An enabled spinner redraws
 * one line per message and clears it when destroyed; a disabled one writes nothing, even on
 * finish.
 */
#include "solana-client/spinner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velkor_solana {
namespace {

std::string contents(std::FILE* file) {
    // Flushing and rewinding let the reads see everything written so far, from the first byte.
    std::fflush(file);
    std::rewind(file);
    std::string out;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) out += static_cast<char>(c);
    return out;
}

TEST(Spinner, redraws_one_line_and_clears_it) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Spinner spinner(file, true);
        spinner.set_message("Sending");
        spinner.set_message("Waiting");
    }
    EXPECT_EQ(contents(file), "\r\x1b[2K| Sending\r\x1b[2K/ Waiting\r\x1b[2K");
    std::fclose(file);
}

TEST(Spinner, disabled_writes_nothing) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Spinner spinner(file, false);
        spinner.set_message("Sending");
        spinner.finish();
    }
    EXPECT_EQ(contents(file), "");
    std::fclose(file);
}

}  // namespace
}  // namespace velkor_solana
