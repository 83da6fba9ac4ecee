/*
 * Checks the exchange of draped maps, which takes a sequence of records instead of one: a start
 * part, one part for each map and an end part. Incoming maps are kept as they arrive and reach the
 * visible list only with the end part, which also completes the request. Apply sends the same kind
 * of sequence back, with the selection read from the list at that moment.
 */
#include "option_dialog_fixture.h"

#include "objects/drape_map_option_dialog.h"

namespace {

class DrapeDialog : public front_end_test::OptionDialogTest<DrapeMapOptionDialog> {
protected:
    void Part(int32_t part, int32_t width, int32_t id = 0, int32_t selected = 0,
              const std::string& name = "") {
        DrapeMapPart words;
        words.lineWidth = width;
        words.part = part;
        // Only a map part counts a map; start and end parts carry 0, as the sent sequence below
        // does too.
        words.count = part == DrapeMapPart::kMap ? 1 : 0;
        words.mapId = id;
        words.selected = selected;
        std::copy_n(name.begin(), std::min(name.size(), words.name.size()), words.name.begin());
        ReplyRecord(words);
    }
    std::vector<DrapeMapPart> SentParts() const {
        std::vector<DrapeMapPart> parts;
        for (const SetOptionsCmd& command : Sent<SetOptionsCmd>())
            parts.push_back(ReadOptions<DrapeMapPart>(command.words));
        return parts;
    }
};

TEST_F(DrapeDialog, AReplySequenceFillsTheListAndSelectsTheDrapedMaps) {
    ASSERT_NE(Open(3), nullptr);
    const int32_t request = PendingRequests_c::Instance().LastRequestNumber();
    Part(0, 2); // the server opens its sequence
    Part(DrapeMapPart::kStart, 2);
    Part(DrapeMapPart::kMap, 2, 11, 1, "Coast");
    Part(DrapeMapPart::kMap, 2, 12, 0, "Rivers");
    // A name filling its field leaves no closing zero, so the dialog has to bound its read; it
    // keeps 256 letters.
    Part(DrapeMapPart::kMap, 2, 13, 1, std::string(257, 'r')); // fills its field
    EXPECT_EQ(dialog->MapList()->topLevelItemCount(), 0);
    // One request covers the whole sequence, so it must stay pending after each part before the
    // end, or later parts would find no request.
    EXPECT_TRUE(PendingRequests_c::Instance().IsPending(request));
    Part(DrapeMapPart::kEnd, 2);
    EXPECT_FALSE(PendingRequests_c::Instance().IsPending(request));
    ASSERT_EQ(dialog->MapList()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog->MapList()->topLevelItem(0)->text(0).toStdString(), "Coast");
    EXPECT_TRUE(dialog->MapList()->topLevelItem(0)->isSelected());
    EXPECT_FALSE(dialog->MapList()->topLevelItem(1)->isSelected());
    EXPECT_EQ(dialog->Maps()[2].name, std::string(256, 'r'));
    EXPECT_EQ(Text("LineWidthTextBox"), "Line Width = 2");

    // Apply sends start, each map with its selection now, end.
    dialog->MapList()->topLevelItem(0)->setSelected(false);
    dialog->MapList()->topLevelItem(1)->setSelected(true);
    commands.clear();
    Click("ApplyButton");
    const std::vector<DrapeMapPart> parts = SentParts();
    // Three maps between a start and an end make five parts; unselected maps are sent as well,
    // with selected 0.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].part, DrapeMapPart::kStart);
    EXPECT_EQ(parts[1].part, DrapeMapPart::kMap);
    EXPECT_EQ(parts[1].count, 1);
    EXPECT_EQ(parts[1].mapId, 11);
    EXPECT_EQ(parts[1].selected, 0);
    EXPECT_EQ(parts[2].selected, 1);
    EXPECT_STREQ(parts[2].name.data(), "Rivers");
    EXPECT_EQ(parts[4].part, DrapeMapPart::kEnd);
    EXPECT_EQ(parts[4].count, 0);
    for (const auto& part : parts)
        EXPECT_EQ(part.lineWidth, 2);

    // A start part alone empties the kept maps but leaves the list until the end part.
    Click("OkButton");
    // The end part completed the first request, so a new one is needed before another start part
    // can be answered.
    dialog->Raise();
    Part(DrapeMapPart::kStart, 0);
    EXPECT_TRUE(dialog->Maps().empty());
    EXPECT_EQ(dialog->MapList()->topLevelItemCount(), 3);
}

TEST_F(DrapeDialog, ApplyWithoutMapsSendsStartAndEnd) {
    Open(3);
    Click("ApplyButton");
    const std::vector<DrapeMapPart> parts = SentParts();
    // No reply has arrived, so no maps are kept, yet the start and end parts are still sent.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].part, DrapeMapPart::kStart);
    EXPECT_EQ(parts[1].part, DrapeMapPart::kEnd);
}

} // namespace
