// The standalone program's start: JUCE's standalone window and plug-in holder, behind a main
// that first answers --help and --version and makes sure a display can be reached. JUCE's
// windowing dereferences the X display it failed to open, so without this the program would
// end in a segmentation fault and no word. Compiled into the standalone program only.

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "PluginProcessor.h"
#include "state/FileFormats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{
/** The name the program was started under, for its messages. */
const char* programName = "kettlewax-standalone";

/** Whether an X display can be opened, asked of the X library JUCE itself loads at run time
    (so the program links nothing more). */
bool displayReachable()
{
    // Where the library itself cannot be loaded, no display can be opened either, so the answer is
    // simply no.
    void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto* open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    auto* close = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));

    bool reachable = false;
    // Both functions are needed before a connection is tried: without XCloseDisplay, one that
    // opened could not be given back.
    if (open != nullptr && close != nullptr)
    {
        // JUCE tries ":0" when DISPLAY names none.
        const char* named = std::getenv ("DISPLAY");
        // A null name makes XOpenDisplay take the one in DISPLAY. The second try below runs only
        // when that variable is unset or empty: with DISPLAY=":7" and no server there, the answer
        // is no even if ":0" would open.
        void* display = open (nullptr);
        if (display == nullptr && (named == nullptr || *named == 0))
            display = open (":0");

        if (display != nullptr)
        {
            reachable = true;
            // This was only a trial connection, and it has to be closed before dlclose, since the
            // function pointer leads into the library.
            close (display);
        }
    }

    ::dlclose (x11);
    return reachable;
}

void printHelp()
{
    std::printf ("usage: %s [--help] [--version] [FILE]\n\n"
                 "Opens the Kettlewax instrument in a window of its own, playing through JACK or ALSA\n"
                 "(Options > Audio/MIDI Settings picks the device and the MIDI inputs). It needs a\n"
                 "display; without one, 'kettlewax render' plays the instrument into an audio file.\n"
                 "FILE, a preset (.ktwx) or an audio file, is loaded once the window is open.\n",
                 programName);
}

juce::String noDeviceAdvice()
{
    return "No audio device could be opened, so nothing will sound. Start a JACK server (for "
           "example 'jackd -d alsa', or through QjackCtl) and open Kettlewax again, or pick an "
           "ALSA device under Options > Audio/MIDI Settings.";
}

// The application object that JUCE's main loop drives: initialise builds the window,
// systemRequestedQuit saves the plug-in's state and may put off the quit, and shutdown takes the
// window down before the settings are written.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // These options decide where the settings file lies, so they have to be set before
        // initialise asks for getUserSettings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The last argument, false, leaves the settings with properties; the window only borrows
        // them and must not outlive them.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(),
            false);
        window->setVisible (true);
        openFileFromCommandLine();

        // Said where the user looks (and on the terminal, for those who started it there).
        if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
        {
            // The temporary string lives until the end of the whole call, so its raw UTF-8 pointer
            // stays valid while it is printed.
            std::fprintf (stderr, "%s: %s\n", programName, noDeviceAdvice().toRawUTF8());
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    "No audio device",
                                                    noDeviceAdvice(),
                                                    "OK",
                                                    window.get());
        }
    }

    void shutdown() override
    {
        // The window goes first because it holds a pointer to the settings; whatever it changes in
        // them while closing is then still saved by the next line.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // Saved before anything is cancelled, and again on each retry below, so the last state
        // before quitting is the one kept.
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // True when some modal component was open. Those need the message loop to run before they
        // are gone, so the quit is asked for again 100 ms later, until a pass finds none and
        // reaches quit().
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             // The application is looked up afresh, as it may have
                                             // gone by the time the timer fires.
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    /** The file a desktop entry hands over (%f), or one named on the command line. */
    void openFileFromCommandLine()
    {
        // Null if the window holds some other processor or none; each argument is then skipped.
        auto* instrument = dynamic_cast<KettlewaxAudioProcessor*> (window->getAudioProcessor());
        for (const auto& argument : getCommandLineParameterArray())
        {
            // Options are passed over, so the first argument without a leading dash is the file.
            if (argument.startsWith ("-") || instrument == nullptr)
                continue;

            // A relative name is resolved against the directory the program was started in; an
            // absolute path is taken as it is.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());
            if (! file.existsAsFile())
                std::fprintf (stderr, "%s: '%s' is not a file\n", programName, argument.toRawUTF8());
            else if (file.hasFileExtension (fileformats::presetExtension))
                instrument->forEditor().loadPresetFile (file, false);
            else
                instrument->forEditor().loadSampleFromFile (file);
            // Only one file is handled, whether or not it exists: with "a.ktwx b.wav" the second
            // is not looked at.
            return;
        }
    }

    juce::ApplicationProperties properties;
    // Declared after properties, so it is also destroyed before them.
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

int main (int argc, char* argv[])
{
    // Keeps what follows the last slash, so "/usr/bin/kettlewax-standalone" becomes
    // "kettlewax-standalone". The pointer leads into argv, which lasts as long as the program; an
    // empty or absent name leaves the default.
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != 0)
        programName = std::strrchr (argv[0], '/') != nullptr ? std::strrchr (argv[0], '/') + 1 : argv[0];

    // Looked at before the display check, so both options work without a display. The first match
    // wins, wherever it stands among the arguments.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            printHelp();
            return 0;
        }
        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::printf ("%s %s\n", programName, JucePlugin_VersionString);
            return 0;
        }
    }

    if (! displayReachable())
    {
        const char* named = std::getenv ("DISPLAY");
        // An empty DISPLAY counts as unset, matching displayReachable. The result is kept in a
        // String so that its text outlives the print below.
        const auto which = named != nullptr && *named != 0
                               ? "the display '" + juce::String (named) + "' cannot be reached"
                               : juce::String ("no display is set (DISPLAY)");
        std::fprintf (
            stderr,
            "%s: %s, and the window needs one; without a display, 'kettlewax render' plays the instrument into an audio file\n",
            programName,
            which.toRawUTF8());
        return 1;
    }

    // JUCE's main calls this pointer to create the application, so it has to be set first.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
