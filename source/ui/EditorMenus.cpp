/*
 * Puts up the editor's popup menus and file dialogs and carries out what the user picks. Each show
 * method returns at once; the answer arrives later in a lambda that holds a weak reference and
 * passes it to the matching handler. Main menu results are turned into actions by
 * MainMenu::handleResult, which gets its reactions as a set of lambdas built per result. Loads and
 * saves act on the instrument, and the window hears of them through its callbacks, which may be
 * left empty.
 */
#include "EditorMenus.h"
#include "FileDrop.h"
#include "MainMenu.h"
#include "InstrumentForEditor.h"
#include "ZoomMenu.h"
#include "state/ContentFolders.h"
#include "state/FileFormats.h"

namespace
{
// Semicolons separate the wildcards. They only filter what the dialog offers; sampleFileChosen
// does not look at the extension again.
const juce::String sampleFilePatterns { "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a" };
const juce::String presetFilePattern { fileformats::presetFilePattern };

// Calling an empty std::function throws std::bad_function_call, so callbacks without arguments go
// through this check.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

// The instrument is kept by reference and must outlive this object.
EditorMenus::EditorMenus (InstrumentForEditor& i, Callbacks windowCallbacks)
    : instrument (i), callbacks (std::move (windowCallbacks))
{
}

// Destruction turns the weak references held by open menus and dialogs null, which is how a late
// result knows to do nothing.
EditorMenus::~EditorMenus() = default;

void EditorMenus::showMainMenu (juce::Rectangle<int> buttonScreenArea)
{
    // The same skinNames member goes to handleResult later, so an id is read against the list this
    // menu was built with.
    auto menu = MainMenu::build (instrument.getSkin(), presetMenuFiles, skinNames, instrument.readsInHighQuality());

    juce::WeakReference<EditorMenus> menus (this);
    // JUCE reports a menu dismissed without a choice as result 0, which is passed on like any
    // other id.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (buttonScreenArea),
                        [menus] (int resultId)
                        {
                            if (menus != nullptr)
                                menus->handleMainMenuResult (resultId);
                        });
}

void EditorMenus::handleMainMenuResult (int resultId)
{
    // These lambdas hold a plain this, so they may run only while this object lives. The menu's
    // weak reference was tested just before the call.
    MainMenu::Actions actions;

    actions.loadSample = [this]
    {
        // The chooser is a member because it has to outlive this call: destroying a FileChooser
        // ends its dialog. Opening another dialog replaces the one before.
        chooser = std::make_unique<juce::FileChooser> ("Load sample", juce::File(), sampleFilePatterns, true);

        juce::WeakReference<EditorMenus> menus (this);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [menus] (const juce::FileChooser& dialog)
                              {
                                  if (menus != nullptr)
                                      menus->sampleFileChosen (dialog.getResult());
                              });
    };

    actions.savePreset = [this] { showSaveDialog(); };
    actions.openPresetFolder = [] { userPresetsFolder().revealToUser(); };
    actions.presetLoaded = [this] { call (callbacks.presetLoaded); };
    actions.skinChosen = [this] { call (callbacks.skinChosen); };
    actions.presetFailed = [] (const juce::File& file)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Load preset",
                                                "The preset could not be loaded from\n" + file.getFullPathName());
    };

    MainMenu::handleResult (instrument, resultId, skinNames, chosenPresetIndex, actions);
}

void EditorMenus::sampleFileChosen (const juce::File& chosenFile)
{
    // A cancelled dialog gives no file.
    if (chosenFile == juce::File() || ! chosenFile.existsAsFile())
        return;

    // The callback follows whatever the outcome of the load, so the window must not take it as
    // proof of success.
    FileDrop::loadSampleAndShowName (instrument, chosenFile);
    call (callbacks.sampleLoaded);
}

//==============================================================================
void EditorMenus::saveClicked()
{
    // The absolute path test comes before juce::File is built from the text, as JUCE asserts on
    // relative paths. The file itself may be gone: only its folder has to exist, and saving then
    // creates the file anew.
    const auto path = instrument.getPresetFile();

    // Over the current user preset without asking, as long as its folder is still there.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).getParentDirectory().isDirectory())
    {
        savePresetTo (juce::File (path));
        return;
    }

    showSaveDialog();
}

void EditorMenus::showSaveDialog()
{
    // The dialog starts in the user preset folder with a suggested file name, "preset" plus the
    // extension.
    chooser = std::make_unique<juce::FileChooser> (
        "Save preset",
        userPresetsFolder().getChildFile (juce::String ("preset") + fileformats::presetExtension),
        presetFilePattern);

    // canSelectFiles as well: JUCE's own (non-native) save dialog lets nothing be chosen without it.
    juce::WeakReference<EditorMenus> menus (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [menus] (const juce::FileChooser& dialog)
                          {
                              // A cancelled dialog gives an empty juce::File, which must not reach
                              // savePresetTo.
                              const auto target = dialog.getResult();

                              if (menus != nullptr && target != juce::File())
                                  menus->savePresetTo (target);
                          });
}

void EditorMenus::savePresetTo (const juce::File& file)
{
    // The lambda reports a failure with the file concerned, while the returned flag decides
    // whether the window is told. The alert is asynchronous, so this method does not wait for it.
    const auto saved = MainMenu::savePreset (instrument,
                                             file,
                                             [] (const juce::File& target)
                                             {
                                                 juce::AlertWindow::showMessageBoxAsync (
                                                     juce::MessageBoxIconType::WarningIcon,
                                                     "Save preset",
                                                     "The preset could not be saved to\n" + target.getFullPathName());
                                             });
    if (saved)
        call (callbacks.presetSaved);
}

//==============================================================================
void EditorMenus::showZoomMenu (float currentScale)
{
    juce::WeakReference<EditorMenus> menus (this);
    ZoomMenu::build (currentScale)
        .showMenuAsync (juce::PopupMenu::Options(),
                        [menus] (int resultId)
                        {
                            if (menus != nullptr)
                                menus->handleZoomMenuResult (resultId);
                        });
}

void EditorMenus::handleZoomMenuResult (int resultId)
{
    // Only a factor above 0 counts as a choice. The callback takes an argument, so it is tested
    // here instead of through call().
    const auto factor = ZoomMenu::factorForResult (resultId);

    if (factor > 0.0f && callbacks.zoomChosen)
        callbacks.zoomChosen (factor);
}
