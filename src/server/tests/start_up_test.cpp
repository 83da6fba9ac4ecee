/*
 * Checks the start-up helpers that turn the command line and program path into settings.
 * MatchOptions fills a table of options from the words, VariantOfProgramName picks a variant
 * number from the program name, and ParentOfProgramFolder finds the root folder from the path.
 * Each test runs on plain strings and needs no window or scene.
 */
#include "server/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
    std::vector<const char*> words; // after the program name
    int result;
    // Expected values by option id; absent ids were not seen.
    std::vector<std::pair<int, std::vector<std::string>>> values;
};

// The option's name must begin the word, not the reverse: "-configX.cfg" yields "X.cfg", while
// "-c" matches nothing and fails. A value may be glued on or follow as the next word, and a
// missing one fails. "-helpme" matches help and drops the rest, "-guimode" swallows even "-config"
// as a value, and a repeated option keeps its last value.
TEST(CommandLine, OptionsMatchByPrefixAndTakeTheirWords) {
    const MatchCase cases[] = {
        {{"-configX.cfg", "-controlrun.ctl"},
         1,
         {{OptConfig, {"X.cfg"}}, {OptControl, {"run.ctl"}}}},
        {{"-config", "a.cfg", "-control", "b.ctl", "-winsize", "400x300"},
         1,
         {{OptConfig, {"a.cfg"}}, {OptControl, {"b.ctl"}}, {OptWinSize, {"400x300"}}}},
        {{"-control", "run.ctl"}, 1, {{OptControl, {"run.ctl"}}}},
        {{"-x"}, 0, {}},
        {{"-c"}, 0, {}},
        {{"plain"}, 0, {}},
        {{"-control"}, 0, {}},
        {{"-helpme"}, 1, {{OptHelp, {}}}},
        {{"-guimode"}, 0, {}},
        {{"-guimode", "1", "2", "-config", "x"}, 1, {{OptGuiMode, {"1", "2", "-config", "x"}}}},
        {{"-guimodeT", "a"}, 1, {{OptGuiMode, {"T", "a"}}}},
        {{"-config", "a", "-config", "b"}, 1, {{OptConfig, {"b"}}}},
        {{}, 1, {}},
    };
    for (const MatchCase& c : cases) {
        std::vector<const char*> argv = {"quorWIN"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        MatchedOptions options;
        const std::string label = c.words.empty() ? "(none)" : c.words.front();
        EXPECT_EQ(MatchOptions(static_cast<int>(argv.size()), argv.data(), options), c.result)
            << label;
        // After a failed match the option table is not checked.
        if (c.result == 0)
            continue;
        // Counting the seen rows catches options the case does not list, such as "-config" being
        // matched again after "-guimode" took it.
        int seen = 0;
        for (const CommandLineOption& row : options.rows)
            seen += row.seen ? 1 : 0;
        EXPECT_EQ(seen, static_cast<int>(c.values.size())) << label;
        for (const auto& [id, value] : c.values) {
            const CommandLineOption* option = options.Find(id);
            ASSERT_NE(option, nullptr) << label << " " << id;
            EXPECT_EQ(option->value, value) << label << " " << id;
        }
    }
}

TEST(CommandLine, TheVariantFollowsTheExactProgramName) {
    EXPECT_EQ(VariantOfProgramName("quorWIN"), 0);
    EXPECT_EQ(VariantOfProgramName("zelWIN"), 1);
    EXPECT_EQ(VariantOfProgramName("Zizuzezo"), 2);
    EXPECT_EQ(VariantOfProgramName("morexWIN"), 3);
    // Case counts: "ZELWIN" is not "zelWIN", so it falls back to variant 0, the same as "quorWIN".
    EXPECT_EQ(VariantOfProgramName("ZELWIN"), 0);
    EXPECT_STREQ(Variant(1).path, "ZEL_PATH");
    EXPECT_STREQ(Variant(2).inputPath, "PLIM_INPUT_PATH");
    EXPECT_STREQ(Variant(3).partner, "morex3D");
}

// Two trailing parts are cut, with either kind of slash: "/opt/quor/bin/quorWIN" loses "/quorWIN",
// then "/bin".
TEST(CommandLine, TheRootIsTheFolderAboveTheProgramsFolder) {
    const std::pair<const char*, const char*> found[] = {
        {"C:\\a\\bin\\quorWIN.exe", "C:\\a"},
        {"/opt/quor/bin/quorWIN", "/opt/quor"},
        {"/bin/quorWIN", ""},
    };
    for (const auto& [path, root] : found) {
        std::string parent;
        EXPECT_TRUE(ParentOfProgramFolder(path, parent)) << path;
        EXPECT_EQ(parent, root) << path;
    }
    // One separator or none leaves no folder above the program's own, so the call returns false
    // and must not touch the output string.
    std::string parent = "unchanged";
    EXPECT_FALSE(ParentOfProgramFolder("bin/quorWIN", parent));
    EXPECT_FALSE(ParentOfProgramFolder("quorWIN", parent));
    EXPECT_EQ(parent, "unchanged");
}

} // namespace
