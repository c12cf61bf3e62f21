/*
 * Covers the zoom menu from its items to the size of the editor. The first tests read a built menu
 * back as plain records and check ids, texts, ticks and the factor behind each id. The editor
 * tests pass ids to an open editor's handler, then compare its size and the scale kept in the
 * processor's state, including after that state is loaded into a second processor.
 */
#include "ui/ZoomMenu.h"
#include "state/StateTestSupport.h"
#include "ui/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ZoomItem
{
    int id;
    juce::String text;
    bool ticked;
    bool enabled;
};

// Copies what the tests need out of the menu, so callers can pass a temporary menu and still use
// the records after it is gone.
std::vector<ZoomItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ZoomItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isTicked, item.isEnabled });
    }

    return items;
}

struct TickCase
{
    float scale;
    int tickedId; // 0: none ticked
};

// Has no state of its own; it only carries the scale and tick pairs listed below.
class ZoomMenuTicks : public ::testing::TestWithParam<TickCase>
{
};
} // namespace

TEST (ZoomMenu, HasTheFourZoomItemsInOrder)
{
    const auto items = itemsOf (ZoomMenu::build (1.0f));

    // An ASSERT because the loop indexes the four texts by the number of items; a longer menu
    // would read past their end.
    ASSERT_EQ (items.size(), 4u);
    const char* texts[] = { "Zoom 50%", "Zoom 100%", "Zoom 200%", "Zoom 300%" };

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, static_cast<int> (i) + 1);
        EXPECT_EQ (items[i].text, texts[i]);
        EXPECT_TRUE (items[i].enabled);
    }
}

TEST_P (ZoomMenuTicks, TicksOnlyTheItemOfTheCurrentScale)
{
    const auto param = GetParam();

    for (const auto& item : itemsOf (ZoomMenu::build (param.scale)))
        EXPECT_EQ (item.ticked, item.id == param.tickedId) << "scale " << param.scale << " item " << item.id;
}

// The match allows a small deviation: 2.005 still ticks 200%, while 0.52 is too far from 0.5 and
// ticks nothing. 1.5 shows that the nearest item is not picked.
INSTANTIATE_TEST_SUITE_P (ZoomMenuScales,
                          ZoomMenuTicks,
                          ::testing::Values (TickCase { 0.5f, 1 },
                                             TickCase { 1.0f, 2 },
                                             TickCase { 2.0f, 3 },
                                             TickCase { 3.0f, 4 },
                                             TickCase { 2.005f, 3 },
                                             TickCase { 1.5f, 0 },
                                             TickCase { 0.52f, 0 }));

TEST (ZoomMenu, ResultIdsGiveTheirFactorsAndAnythingElseNone)
{
    // A factor of 0 means no zoom was chosen. 0 and 5 are the ids just outside the valid range of
    // 1 to 4.
    const std::pair<int, float> cases[] = { { 1, 0.5f }, { 2, 1.0f }, { 3, 2.0f }, { 4, 3.0f },
                                            { 0, 0.0f }, { 5, 0.0f }, { -1, 0.0f } };

    for (const auto& [id, factor] : cases)
        EXPECT_EQ (ZoomMenu::factorForResult (id), factor) << "id " << id;
}

//==============================================================================
TEST (ZoomMenuEditor, ZoomIdsResizeTheEditorAndPersistThroughAStateSave)
{
    statetest::RedirectedFolders folders;
    KettlewaxAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    ASSERT_EQ (editor->getWidth(), 700);

    // Sizes are 700 by 540 times the factor, so id 3 gives 1400 by 1080. The list ends on 50% so
    // the saved state differs from the 700-wide size a new editor opens with.
    const std::tuple<int, int, int, float> cases[] = { { 1, 350, 270, 0.5f },
                                                       { 3, 1400, 1080, 2.0f },
                                                       { 4, 2100, 1620, 3.0f },
                                                       { 2, 700, 540, 1.0f },
                                                       { 1, 350, 270, 0.5f } };

    for (const auto& [id, width, height, factor] : cases)
    {
        KettlewaxEditorProbe::menus (*editor).handleZoomMenuResult (id);

        EXPECT_EQ (editor->getWidth(), width) << id;
        EXPECT_EQ (editor->getHeight(), height) << id;
        EXPECT_EQ (partsOf (processor).hostState.guiScale.load(), factor) << id;
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A separate processor, so the scale can reach the reopened editor only through the saved
    // state.
    KettlewaxAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    auto reopened = editortest::openEditor (restored);

    EXPECT_EQ (reopened->getWidth(), 350);
    EXPECT_EQ (reopened->getHeight(), 270);
    EXPECT_EQ (KettlewaxEditorProbe::scale (*reopened), 0.5f);
    EXPECT_TRUE (itemsOf (ZoomMenu::build (KettlewaxEditorProbe::scale (*reopened)))[0].ticked) << "Zoom 50% ticked";
}

TEST (ZoomMenuEditor, ADismissedOrUnknownResultKeepsTheSize)
{
    statetest::RedirectedFolders folders;
    KettlewaxAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    // Starts from 200%, so a handler that fell back to 100% on an unknown id would be caught.
    KettlewaxEditorProbe::menus (*editor).handleZoomMenuResult (3);

    for (const int id : { 0, 5, -1, 100 })
    {
        KettlewaxEditorProbe::menus (*editor).handleZoomMenuResult (id);

        EXPECT_EQ (editor->getWidth(), 1400) << id;
        EXPECT_EQ (partsOf (processor).hostState.guiScale.load(), 2.0f) << id;
    }
}
