/*
 * Checks which dropped files count as audio and what a drop or a chosen file does to the sound.
 * The first tests call the path rules directly, and those rules judge a name mostly by its text.
 * The later ones build a processor and editor over redirected folders, call the drag, drop and
 * menu handlers as a host or dialog would, and compare the sample, preset name and load counter
 * before and after.
 */
#include "ui/FileDrop.h"
#include "support/TestHelpers.h"
#include "state/StateTestSupport.h"
#include "ui/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ExtensionCase
{
    const char* name;
    bool accepted;
};

class FileDropExtensions : public ::testing::TestWithParam<ExtensionCase>
{
};
} // namespace

TEST_P (FileDropExtensions, AcceptsOnlyAudioExtensionsOfTheFileName)
{
    // No file is created, so the verdict rests on the name alone. Placing it in the temp folder
    // gives juce::File the absolute path it expects on each platform.
    const auto param = GetParam();
    const auto path =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (param.name).getFullPathName();

    EXPECT_EQ (FileDrop::isAcceptedAudioFile (path), param.accepted) << param.name;
}

// The accepted names show that case is ignored and that dots earlier in the name do no harm. The
// refused ones show that the last extension decides, that it must match in full (wave is not wav),
// and that a bare wav or a trailing dot leaves no extension.
INSTANTIATE_TEST_SUITE_P (FileDropNames,
                          FileDropExtensions,
                          ::testing::Values (ExtensionCase { "kick.wav", true },
                                             ExtensionCase { "Kick.WAV", true },
                                             ExtensionCase { "take.1.WAV", true },
                                             ExtensionCase { "pad.aif", true },
                                             ExtensionCase { "pad.AIFF", true },
                                             ExtensionCase { "bell.flac", true },
                                             ExtensionCase { "voice.Ogg", true },
                                             ExtensionCase { "loop.mp3", true },
                                             ExtensionCase { "loop.m4a", true },
                                             ExtensionCase { "archive.wav.zip", false },
                                             ExtensionCase { "Bass - 303 Squenk.ktwx", false },
                                             ExtensionCase { "notes.txt", false },
                                             ExtensionCase { "wav", false },
                                             ExtensionCase { "Drums", false },
                                             ExtensionCase { "kick.wav.", false },
                                             ExtensionCase { "kick.wave", false }));

TEST (FileDrop, ADotInAFolderNameIsNoExtension)
{
    const auto sep = juce::String::charToString (juce::File::getSeparatorChar());

    // Here the last dot of the whole path is in the folder name, so a search that did not stop at
    // the separator would find wav/kick and not an empty extension.
    EXPECT_FALSE (FileDrop::isAcceptedAudioFile (sep + "tmp" + sep + "takes.wav" + sep + "kick"));
    EXPECT_TRUE (FileDrop::isAcceptedAudioFile (sep + "tmp" + sep + "takes.v2" + sep + "kick.wav"));
}

TEST (FileDrop, TheFirstAcceptedPathInTheGivenOrderIsChosen)
{
    testhelpers::TemporaryFolder temp;
    const auto text = temp.folder.getChildFile ("notes.txt").getFullPathName();
    const auto first = temp.folder.getChildFile ("a.wav").getFullPathName();
    const auto second = temp.folder.getChildFile ("b.wav").getFullPathName();

    // Neither wav exists on disk, so a path need not exist to be chosen. Swapping the two in the
    // next check shows that they are not sorted by name.
    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({ text, first, second }), first);
    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({ second, first }), second);
    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({ text }), juce::String());
    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({}), juce::String());
}

TEST (FileDrop, AFolderIsNeverChosenEvenWithAnAudioExtension)
{
    testhelpers::TemporaryFolder temp;
    // The folder has to exist for real, since nothing in the text of its path sets it apart from
    // an audio file.
    const auto folder = temp.folder.getChildFile ("Loops.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto drums = temp.folder.getChildFile ("Drums");
    ASSERT_TRUE (drums.createDirectory());
    const auto file = temp.folder.getChildFile ("kick.wav").getFullPathName();

    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({ folder.getFullPathName(), drums.getFullPathName() }),
               juce::String());
    EXPECT_EQ (FileDrop::firstAcceptedAudioFile ({ folder.getFullPathName(), file }), file);
}

//==============================================================================
namespace
{
juce::File writeSample (const juce::File& file, int numSamples = 24000)
{
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns a file. The default length is half a second at 48 kHz.
    EXPECT_TRUE (statetest::writeWav (file, statetest::makeSignal (1, numSamples, 48000.0), 48000.0));
    return file;
}

/** Whether the window's edge shows the green drop frame. */
bool showsDropFrame (KettlewaxEditor& editor)
{
    // The two points are raw window pixels on different parts of the edge, not base points, so
    // they suit the scale at which the scene's editor opens. The comparison includes alpha.
    const auto shot = editortest::snapshot (editor);
    const juce::Colour green (0xff04cf90);
    return shot.getPixelAt (1, 270) == green && shot.getPixelAt (350, 538) == green;
}

// Member order matters. The folders are redirected before the processor is built, so it starts up
// against the scratch area, and the editor comes last so that it is destroyed while the processor
// its deleter calls is still alive.
struct DropScene
{
    statetest::RedirectedFolders folders;
    juce::File files = folders.scratch();
    KettlewaxAudioProcessor processor;
    editortest::EditorPtr editor = editortest::openEditor (processor);

    juce::String path (const char* name) const { return files.getChildFile (name).getFullPathName(); }
};
} // namespace

TEST (FileDropEditor, FoldersTextAndPresetFilesAreNotWanted)
{
    DropScene scene;
    ASSERT_TRUE (scene.files.getChildFile ("Drums").createDirectory());
    statetest::writeText (scene.files.getChildFile ("notes.txt"), "x");
    statetest::writePreset (scene.files.getChildFile ("Lead.ktwx"));
    writeSample (scene.files.getChildFile ("take.1.WAV"));

    EXPECT_FALSE (scene.editor->isInterestedInFileDrag ({ scene.path ("Drums") }));
    EXPECT_FALSE (scene.editor->isInterestedInFileDrag ({ scene.path ("notes.txt") }));
    EXPECT_FALSE (scene.editor->isInterestedInFileDrag ({ scene.path ("Lead.ktwx") }));
    EXPECT_FALSE (scene.editor->isInterestedInFileDrag ({ scene.path ("archive.wav.zip") }));
    EXPECT_TRUE (scene.editor->isInterestedInFileDrag ({ scene.path ("take.1.WAV") }));
    // One acceptable path is enough to make a mixed drag welcome, wherever it stands in the list.
    EXPECT_TRUE (scene.editor->isInterestedInFileDrag ({ scene.path ("notes.txt"), scene.path ("take.1.WAV") }));

    const auto name = partsOf (scene.processor).hostState.getPresetName();
    // The generation changes when a sample is loaded, so an equal value afterwards shows that
    // nothing was loaded, even if the names happen to match.
    const auto generation = partsOf (scene.processor).sampleStore.sampleGeneration.load();
    scene.editor->filesDropped ({ scene.path ("Drums"), scene.path ("notes.txt"), scene.path ("Lead.ktwx") }, 10, 10);

    EXPECT_EQ (partsOf (scene.processor).hostState.getPresetName(), name);
    EXPECT_EQ (partsOf (scene.processor).sampleStore.sampleGeneration.load(), generation);
}

TEST (FileDropEditor, OnlyTheFirstAcceptedFileOfADropLoadsAndNamesTheSound)
{
    DropScene scene;
    statetest::writeText (scene.files.getChildFile ("notes.txt"), "x");
    writeSample (scene.files.getChildFile ("Kick.WAV"), 12000);
    writeSample (scene.files.getChildFile ("Snare.wav"), 30000);
    // Cleared first, so that finding it set afterwards can be credited to the drop.
    partsOf (scene.processor).handOff.presetModified = false;

    scene.editor->filesDropped ({ scene.path ("notes.txt"), scene.path ("Kick.WAV"), scene.path ("Snare.wav") }, 5, 5);

    EXPECT_EQ (partsOf (scene.processor).sampleStore.getSampleName(), "Kick");
    EXPECT_EQ (partsOf (scene.processor).sampleStore.getSamplePath(), scene.path ("Kick.WAV"));
    EXPECT_EQ (partsOf (scene.processor).hostState.getPresetName(), "Kick");
    EXPECT_TRUE (partsOf (scene.processor).handOff.presetModified.load()) << "so the display reads \"Kick*\"";
}

TEST (FileDropEditor, TheFrameShowsWhileHoveringAndGoesOnExitOrDrop)
{
    DropScene scene;
    writeSample (scene.files.getChildFile ("a.wav"));
    const juce::StringArray files { scene.path ("a.wav") };

    // Without this starting check, a frame that was drawn permanently would still pass the next
    // one.
    EXPECT_FALSE (showsDropFrame (*scene.editor));

    scene.editor->fileDragEnter (files, 100, 100);
    EXPECT_TRUE (showsDropFrame (*scene.editor));

    scene.editor->fileDragExit (files);
    EXPECT_FALSE (showsDropFrame (*scene.editor));

    // The drag is entered again because the exit has removed the frame. No exit is sent before the
    // next check, so the drop itself has to clear it.
    scene.editor->fileDragEnter (files, 100, 100);
    scene.editor->filesDropped (files, 100, 100);
    EXPECT_FALSE (showsDropFrame (*scene.editor));
    EXPECT_EQ (partsOf (scene.processor).sampleStore.getSampleName(), "a");
}

TEST (FileDropEditor, AFileThatCannotBeDecodedKeepsTheSampleAndShowsItsName)
{
    DropScene scene;
    writeSample (scene.files.getChildFile ("Good.wav"));
    statetest::writeText (scene.files.getChildFile ("Broken.wav"), "this is no audio");
    scene.editor->filesDropped ({ scene.path ("Good.wav") }, 1, 1);
    // Renamed so that the preset name differs from the sample's. Finding Good again at the end
    // then proves that the failed drop set it.
    partsOf (scene.processor).hostState.setPresetName ("A preset");
    const auto generation = partsOf (scene.processor).sampleStore.sampleGeneration.load();

    // Broken.wav passes the extension rule and is first, so it is the one chosen. The good file
    // behind it is not tried as a substitute, which the unchanged generation confirms.
    scene.editor->filesDropped ({ scene.path ("Broken.wav"), scene.path ("Good.wav") }, 1, 1);

    EXPECT_EQ (partsOf (scene.processor).sampleStore.sampleGeneration.load(), generation);
    EXPECT_EQ (partsOf (scene.processor).sampleStore.getSampleName(), "Good");
    EXPECT_EQ (partsOf (scene.processor).hostState.getPresetName(), "Good");
}

TEST (FileDropEditor, TheLoadDialogResultLoadsOnlyAnExistingFile)
{
    DropScene scene;
    writeSample (scene.files.getChildFile ("Pad.aiff.wav"));
    ASSERT_TRUE (scene.files.getChildFile ("Folder.wav").createDirectory());
    partsOf (scene.processor).hostState.setPresetName ("Kept");
    const auto generation = partsOf (scene.processor).sampleStore.sampleGeneration.load();

    // An empty File stands for a cancelled dialog. The folder has an audio extension and the last
    // path does not exist, so neither can be told from a loadable file by name.
    for (const auto& cancelledOrMissing :
         { juce::File(), scene.files.getChildFile ("Folder.wav"), scene.files.getChildFile ("gone.wav") })
    {
        KettlewaxEditorProbe::menus (*scene.editor).sampleFileChosen (cancelledOrMissing);
        EXPECT_EQ (partsOf (scene.processor).hostState.getPresetName(), "Kept");
        EXPECT_EQ (partsOf (scene.processor).sampleStore.sampleGeneration.load(), generation);
    }

    KettlewaxEditorProbe::menus (*scene.editor).sampleFileChosen (scene.files.getChildFile ("Pad.aiff.wav"));

    // Only the last extension is removed, so Pad.aiff.wav keeps its inner one.
    EXPECT_EQ (partsOf (scene.processor).sampleStore.getSampleName(), "Pad.aiff");
    EXPECT_EQ (partsOf (scene.processor).hostState.getPresetName(), "Pad.aiff");
    EXPECT_NE (partsOf (scene.processor).sampleStore.sampleGeneration.load(), generation);
}
