#include "common/core/recorder_options.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace pell {
namespace {

struct OptionsCase {
    const char* name;
    const char* text;
    int32_t reminderHours;
    LineOptions line1;
    LineOptions line2;
    bool mailEnabled;
    size_t messages;
};

class RecorderOptionsParseTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(RecorderOptionsParseTest, ReadsEachKeyAndRefusesWhatCannotBeMeant) {
    const OptionsCase& c = GetParam();
    const RecorderOptions options = ParseRecorderOptions(c.text);
    EXPECT_EQ(options.reminderHours, c.reminderHours);
    EXPECT_EQ(options.lines[0].noCallDays, c.line1.noCallDays);
    EXPECT_EQ(options.lines[0].keepDays, c.line1.keepDays);
    EXPECT_EQ(options.lines[0].deleteAfterDays, c.line1.deleteAfterDays);
    EXPECT_EQ(options.lines[1].noCallDays, c.line2.noCallDays);
    EXPECT_EQ(options.lines[1].keepDays, c.line2.keepDays);
    EXPECT_EQ(options.lines[1].deleteAfterDays, c.line2.deleteAfterDays);
    EXPECT_EQ(options.mail.Enabled(), c.mailEnabled);
    EXPECT_EQ(options.messages.size(), c.messages) << (options.messages.empty() ? "" : options.messages.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderOptionsParseTest,
    ::testing::Values(
        OptionsCase{"empty", "", 24, {}, {}, false, 0},
        OptionsCase{"retention",
                    "[LINE1]\nKeep_Days=30\ndelete_after_days=1825\n[line2]\nno_call_days=3\n",
                    24,
                    {0, 30, 1825},
                    {3, 0, 0},
                    false,
                    0},
        OptionsCase{"blanksAroundNumbers", "[line1]\nkeep_days= 7 \n", 24, {0, 7, 0}, {}, false, 0},
        // "30d" or "-1" would read as 30 or switch a rule off: refused and named instead.
        OptionsCase{"trailingText", "[line1]\nkeep_days=30d\n", 24, {}, {}, false, 1},
        OptionsCase{"negative", "[line2]\ndelete_after_days=-1\n", 24, {}, {}, false, 1},
        OptionsCase{"beyondACentury", "[line1]\ndelete_after_days=40000\n", 24, {}, {}, false, 1},
        OptionsCase{
            "deleteBeforeKeepIsKept", "[line1]\nkeep_days=90\ndelete_after_days=30\n", 24, {0, 90, 90}, {}, false, 1},
        OptionsCase{"reminderZero", "[alarms]\nreminder_hours=0\n", 24, {}, {}, false, 1},
        OptionsCase{"reminderSet", "[alarms]\nreminder_hours=6\n", 6, {}, {}, false, 0},
        OptionsCase{"mail", "[mail]\nserver=smtp://127.0.0.1:2525\nto=a@example.com\n", 24, {}, {}, true, 0},
        OptionsCase{"mailWithoutRecipient", "[mail]\nserver=smtp://127.0.0.1:2525\n", 24, {}, {}, false, 1},
        OptionsCase{"mailWrongScheme", "[mail]\nserver=http://mail\nto=a@example.com\n", 24, {}, {}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderOptionsTest, WhatPell2CfgWritesReadsBackTheSame) {
    RecorderOptions options;
    options.reminderHours = 12;
    options.mail.server = "smtps://mail.example.com:465";
    options.mail.from = "recorder@example.com";
    options.mail.to = {"office@example.com", "it@example.com"};
    options.mail.user = "rec";
    options.mail.password = "p=ss;word";
    options.lines[0] = {2, 30, 1825};
    options.lines[1] = {0, 0, 365};

    const RecorderOptions back = ParseRecorderOptions(FormatRecorderOptions(options));
    EXPECT_TRUE(back.messages.empty());
    EXPECT_EQ(back.reminderHours, 12);
    EXPECT_EQ(back.mail.server, options.mail.server);
    EXPECT_EQ(back.mail.from, options.mail.from);
    EXPECT_EQ(back.mail.to, options.mail.to);
    EXPECT_EQ(back.mail.user, options.mail.user);
    EXPECT_EQ(back.mail.password, options.mail.password);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.lines[i].noCallDays, options.lines[i].noCallDays);
        EXPECT_EQ(back.lines[i].keepDays, options.lines[i].keepDays);
        EXPECT_EQ(back.lines[i].deleteAfterDays, options.lines[i].deleteAfterDays);
    }
}

TEST(RecorderOptionsTest, AMissingFileLeavesEverythingOff) {
    TempDir dir;
    const RecorderOptions missing = LoadRecorderOptions(dir.path());
    EXPECT_FALSE(missing.fromFile);
    EXPECT_EQ(missing.lines[0].deleteAfterDays, 0);

    dir.Write("recorder.ini", "[line2]\ndelete_after_days=30\n");
    const RecorderOptions present = LoadRecorderOptions(dir.path());
    EXPECT_TRUE(present.fromFile);
    EXPECT_EQ(present.lines[1].deleteAfterDays, 30);
}

}  // namespace
}  // namespace pell
