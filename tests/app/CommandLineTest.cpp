#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(CommandLine, OnlyTheLoginMarkerMakesALoginLaunchAndMistakesOrArgumentsAreNotUnderstood)
{
    const struct {
        QStringList arguments;
        bool understood;
        bool login;
    } rows[] = {
        {{"murvel", "--login-item"}, true, true},
        {{"/usr/bin/murvel", "--login-item"}, true, true},
        {{"murvel"}, true, false},
        {{"murvel", "--login-item=yes"}, false, false},
        {{"murvel", "--login"}, false, false},
        {{"murvel", "--no-such-option"}, false, false},
        // The program opens no files: a file name is a mistake, not something to ignore.
        {{"murvel", "notes.txt"}, false, false},
        {{"murvel", "--login-item", "notes.txt"}, false, false},
        {{"murvel", "--", "--login-item"}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        CommandLine commandLine;
        EXPECT_EQ(commandLine.parse(row.arguments), row.understood);
        if (row.understood)
            EXPECT_EQ(commandLine.isLoginItemLaunch(), row.login);
    }
}

} // namespace
} // namespace murvel::test
