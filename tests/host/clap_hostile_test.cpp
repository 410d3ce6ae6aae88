// The built CLAP against what hostile or careless hosts and sessions send it: NULL and unknown
// ids, NaN and out-of-range values, texts that name no number, buffers too small for a text,
// crossed and in-place buffers, blocks longer than announced, damaged states, rates no audio
// has, an editor's size button without the host side of clap.gui, and an editor left open when
// the plug-in goes. Each case runs in a process of its own, so that a crash fails the case.
#include "host/ClapHost.h"
#include "state/StateBlocks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <tuple>
#include <thread>

namespace
{
using namespace testsupport;

// Loads the built plug-in through ClapHost in a child process for each case, feeds it bad or
// unusual input and compares what comes back with fixed expectations. The case bodies record
// broken expectations in a Findings; inItsOwnProcess prints them and turns them into the child's
// exit status, which is what the parent judges. Bodies therefore use f.expect, since a gtest
// assertion that failed in the child would not reach the parent's result. The editor cases add an
// X window as the host's and have to run the host's timers by hand through runFor while the editor
// is open.
const juce::File clapFile (DABRELLE_CLAP_PATH);

/** What a case found wrong, one line a finding. */
struct Findings
{
    // Records a failure and goes on, so one run can report several findings. It does not stop the
    // case: code after it must not count on the condition having held.
    void expect (bool holds, const juce::String& what)
    {
        if (! holds)
            lines.add (what);
    }

    juce::StringArray lines;
};

/** Runs `check` in a child process: the case fails when it crashes or finds anything. The
    child has a home of its own, so that what the editor saves there (its window size) is
    neither the user's nor another test's. */
void inItsOwnProcess (const std::function<void (Findings&)>& check)
{
    // In this style gtest starts the test program afresh and runs the test again up to the
    // statement below, so the child does not inherit locks held by other threads of the parent.
    // Whatever a test does ahead of this call happens in the child too.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child sets HOME before the check loads anything that might read it. It leaves through
    // _Exit, which runs no static destructors or exit handlers, so the status is 0 for no findings
    // and 1 otherwise. A crash ends it by a signal, which ExitedWithCode (0) does not accept
    // either.
    EXPECT_EXIT (
        {
            char home[] = "/tmp/dabrelle-clap-home-XXXXXX";

            if (mkdtemp (home) == nullptr)
            {
                std::fprintf (stderr, "no home of its own\n");
                std::_Exit (1);
            }

            setenv ("HOME", home, 1);

            Findings f;
            check (f);
            std::fprintf (stderr, "%s\n", f.lines.joinIntoString ("\n").toRawUTF8());
            juce::File (home).deleteRecursively();
            std::_Exit (f.lines.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

std::vector<std::vector<float>> clip()
{
    const auto left = voiceWithPops (48000.0, 1.0, { 0.2, 0.5, 0.8 });
    std::vector<float> right (left.size());
    // The channels have to differ, or a plug-in that mixed them up in the crossed layout could
    // still match the reference.
    std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return 0.5f * v; });
    return { left, right };
}

bool allFinite (const std::vector<std::vector<float>>& audio)
{
    for (const auto& ch : audio)
        if (! std::all_of (ch.begin(), ch.end(), [] (float v) { return std::isfinite (v); }))
            return false;

    // Output with no channels counts as a failure, so a process call that gave nothing back does
    // not pass as finite.
    return ! audio.empty();
}

// A different channel count gives false, but b is read to the length of a's channels, so each
// channel of b must be at least as long.
bool sameBits (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            if (bitsOf (a[c][i]) != bitsOf (b[c][i]))
                return false;

    return true;
}

/** Whether a parameter holds exactly `value`, as the plug-in reports it. */
bool isValue (const ClapHost& clap, const char* name, double value)
{
    const double v = clap.paramValue (clap.paramId (name));
    return ! (v < value || v > value);
}

// The parameters whose texts are numbers, which must refuse words. Listen is left out because it
// reads "On".
const char* const kNumbers[] = { "Sensitivity", "Amount", "Frequency", "Output" };
} // namespace

TEST (ClapHostile, AnUnknownOrNullIdMakesNoPlugin)
{
    inItsOwnProcess ([] (Findings& f)
    {
        ClapHost clap (clapFile);
        f.expect (clap.loaded(), clap.error());

        // Only the version is filled in and the callbacks stay null: every create_plugin call
        // below must be refused, so no plug-in should come to use this host.
        clap_host host {};
        host.clap_version = CLAP_VERSION;
        const auto* factory = clap.factory();
        f.expect (factory->create_plugin (factory, &host, nullptr) == nullptr, "a NULL id made a plug-in");
        f.expect (factory->create_plugin (factory, &host, "audio.velmora.other") == nullptr, "an unknown id made a plug-in");
        // The id is the right one here, which leaves the NULL host as the reason to refuse.
        f.expect (factory->create_plugin (factory, nullptr, DABRELLE_CLAP_ID) == nullptr, "a NULL host made a plug-in");
    });
}

TEST (ClapHostile, NotANumberIsIgnoredAndOutOfRangeIsClamped)
{
    inItsOwnProcess ([] (Findings& f)
    {
        ClapHost clap (clapFile);
        f.expect (clap.activate (48000.0, 512), "no activation");
        const auto nan = std::numeric_limits<double>::quiet_NaN();

        // In process, at the block's start and inside it, and through flush.
        clap.setParam (clap.paramId ("Amount"), nan);
        clap.setParam (clap.paramId ("Output"), nan, 100);
        const auto out = clap.process (clip(), 512);
        clap.setParam (clap.paramId ("Sensitivity"), nan);
        clap.setParam (clap.paramId ("Frequency"), nan);
        // No block follows the last two values, so flush is what carries them to the plug-in.
        clap.flush();

        f.expect (allFinite (out), "NaN values turned the output non-finite");
        f.expect (isValue (clap, "Amount", 70.0), "Amount is not its default after NaN");
        f.expect (isValue (clap, "Output", 0.0), "Output is not its default after NaN");
        f.expect (isValue (clap, "Sensitivity", 50.0), "Sensitivity moved on NaN");
        f.expect (isValue (clap, "Frequency", 150.0), "Frequency moved on NaN");

        // Infinity has a direction, so unlike NaN it is clamped rather than ignored. Each value
        // must land on the nearest limit: 1.0e9 on 100, minus infinity on -24, and 0 on 60.
        clap.setParam (clap.paramId ("Amount"), 1.0e9);
        clap.setParam (clap.paramId ("Output"), -std::numeric_limits<double>::infinity());
        clap.setParam (clap.paramId ("Frequency"), 0.0);
        f.expect (allFinite (clap.process (clip(), 512)), "out-of-range values turned the output non-finite");
        f.expect (isValue (clap, "Amount", 100.0), "Amount not clamped to 100");
        f.expect (isValue (clap, "Output", -24.0), "Output not clamped to -24");
        f.expect (isValue (clap, "Frequency", 60.0), "Frequency not clamped to 60");
    });
}

TEST (ClapHostile, TextsNameOnlyNumbersAndFitTheirBuffers)
{
    inItsOwnProcess ([] (Findings& f)
    {
        ClapHost clap (clapFile);

        for (const auto* name : kNumbers)
        {
            const auto id = clap.paramId (name);

            for (const auto* text : { "nan", "NaN", "inf", "-inf", "abc", "" })
                f.expect (! clap.textToValue (id, text).has_value(), juce::String (name) + " took the text \"" + text + "\"");

        }

        // A number is read in the parameter's units, a unit after it or not.
        const std::tuple<const char*, const char*, double> numbers[] = {
            { "Sensitivity", "80", 80.0 }, { "Amount", "80 %", 80.0 }, { "Frequency", "200 Hz", 200.0 }, { "Output", "-3.5", -3.5 },
        };

        // An empty optional is unequal to any value, so a text that was refused fails here just as
        // one that was misread. "80 %" must give 80, not 0.8.
        for (const auto& [name, text, value] : numbers)
            f.expect (clap.textToValue (clap.paramId (name), text) == std::optional<double> (value),
                      juce::String (name) + " did not read \"" + text + "\"");

        f.expect (clap.textToValue (clap.paramId ("Listen"), "On") == std::optional<double> (1.0), "\"On\" not read");
        f.expect (! clap.textToValue (clap.paramId ("Listen"), "maybe").has_value(), "Listen took \"maybe\"");

        // Every buffer terminated inside itself, however short; none written past.
        for (const auto* name : { "Amount", "Bypass", "Output" })
            for (const uint32_t size : { 1u, 2u, 3u, 64u })
            {
                bool terminated = false;
                // The same number goes to all three parameters whether it suits them or not, as
                // the text's wording is not checked here.
                const auto text = clap.valueToText (clap.paramId (name), -3.25, size, &terminated);
                // The size includes the terminator: 1 byte leaves room for an empty text alone,
                // and 3 bytes for two characters at most.
                f.expect (terminated && text.has_value() && text->size() < size,
                          juce::String (name) + ": the text in " + juce::String (size) + " bytes is not terminated inside them");
            }

        f.expect (clap.valueToText (clap.paramId ("Amount"), 70.0, 64) == std::optional<std::string> ("70"), "Amount's text is not \"70\"");
        f.expect (! clap.valueToText (clap.paramId ("Amount"), std::nan (""), 64).has_value(), "NaN has a text");
    });
}

TEST (ClapHostile, SharedBuffersAndLongBlocksGiveTheSameAudio)
{
    inItsOwnProcess ([] (Findings& f)
    {
        const auto in = clip();
        const auto run = [&] (ClapHost::Buffers buffers, int announced, int block)
        {
            // A fresh plug-in for each run, so that no filter or delay contents carry over and a
            // difference can be put down to the layout or the block sizes.
            ClapHost clap (clapFile);
            clap.activate (48000.0, announced);
            clap.setParam (clap.paramId ("Amount"), 100.0);
            return clap.process (in, block, buffers);
        };

        const auto reference = run (ClapHost::Buffers::separate, 512, 512);
        // Guards the comparisons below: a plug-in that merely copied its input could pass them
        // all.
        f.expect (! sameBits (reference, in), "the plug-in passed the audio through");
        f.expect (sameBits (run (ClapHost::Buffers::inPlace, 512, 512), reference), "in place differs");
        f.expect (sameBits (run (ClapHost::Buffers::crossed, 512, 512), reference), "crossed differs");
        // Blocks of 4096 frames are 16 times the 256 announced at activation.
        f.expect (sameBits (run (ClapHost::Buffers::crossed, 256, 4096), reference), "crossed, longer than announced, differs");
        f.expect (sameBits (run (ClapHost::Buffers::separate, 512, 20000), reference), "longer than the largest piece differs");
    });
}

TEST (ClapHostile, ADamagedStateIsRefusedAndTheSettingsStay)
{
    inItsOwnProcess ([] (Findings& f)
    {
        ClapHost clap (clapFile);
        // 33 is not the default of 70, so a refused load that reset the settings would show as
        // well as one that applied the damage.
        clap.setParam (clap.paramId ("Amount"), 33.0);
        // The plug-in is not activated in this case, so the value goes in through flush, and must
        // do so before the good state is saved.
        clap.flush();
        const auto good = clap.saveState();

        auto cases = stateblocks::hostileBlocks();
        cases.emplace_back ("nothing", juce::MemoryBlock());
        cases.emplace_back ("half a state", juce::MemoryBlock (good.getData(), good.getSize() / 2));
        // The block copies 40 characters out of the temporary string, so the encoded state must be
        // at least that long.
        cases.emplace_back ("the state as text", juce::MemoryBlock (good.toBase64Encoding().toRawUTF8(), 40));

        // One plug-in takes all the cases in turn, so harm done by one refused block can also show
        // up in a later one.
        for (const auto& [what, block] : cases)
        {
            f.expect (! clap.loadState (block), juce::String ("loaded: ") + what);
            f.expect (isValue (clap, "Amount", 33.0), juce::String ("Amount moved: ") + what);
        }

        // Shows that the refusals above came from the damage and not from a loadState that refuses
        // everything.
        f.expect (clap.loadState (good), "the good state did not load");
    });
}

TEST (ClapHostile, OnlyARealSampleRateActivates)
{
    inItsOwnProcess ([] (Findings& f)
    {
        for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        {
            // A new plug-in for each rate, so that one activation cannot affect the next.
            ClapHost clap (clapFile);
            f.expect (! clap.activate (rate, 512), "activated at " + juce::String (rate));
        }

        for (const double rate : { 1.0, 8000.0, 768000.0, 1000000.0, 1536000.0 })
        {
            ClapHost clap (clapFile);
            f.expect (clap.activate (rate, 512), "no activation at " + juce::String (rate));
            // The look-ahead is 5 ms rounded to whole frames: 0 at a rate of 1, 40 at 8000 and
            // 7680 at 1536000.
            f.expect (clap.latency() == (uint32_t) std::lround (0.005 * rate), "latency at " + juce::String (rate));
            // The clip is the 48 kHz one at every rate, which is enough because only finiteness is
            // judged.
            f.expect (allFinite (clap.process (clip(), 512)), "non-finite output at " + juce::String (rate));
        }
    });
}

//==============================================================================
namespace
{
/** A top-level X window to embed the editor in, and the display it is on. */
struct HostWindow
{
    // Without a reachable display, display stays null and window stays 0. The destructor allows
    // for that, but click needs an open display, so cases check it first.
    HostWindow()
    {
        display = XOpenDisplay (nullptr);

        if (display != nullptr)
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 700, 0, 0, 0);
            XMapWindow (display, window);
            // Waits until the server has handled the requests, so the window exists before its id
            // is handed to an editor.
            XSync (display, False);
        }
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    /** A real click at a point of the window, as a user's. */
    void click (int x, int y)
    {
        // XTest takes screen coordinates. They equal the window's own because it is created at 0,
        // 0; a window manager that moved or framed the window would make clicks miss.
        XTestFakeMotionEvent (display, DefaultScreen (display), x, y, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XSync (display, False);
    }

    Display* display = nullptr;
    Window window = 0;
};

// The plug-in must offer clap.gui, as the pointer is dereferenced without a check.
const clap_plugin_gui& guiOf (const ClapHost& clap)
{
    return *static_cast<const clap_plugin_gui*> (clap.extension (CLAP_EXT_GUI));
}

// Starts from 0 by 0, so a get_size that fails without writing reads as no size. The size button
// case relies on this for its check before the editor is made.
std::pair<uint32_t, uint32_t> sizeOf (const ClapHost& clap)
{
    uint32_t w = 0, h = 0;
    guiOf (clap).get_size (clap.raw(), &w, &h);
    return { w, h };
}

/** The host's timers for `ms` milliseconds: the editor's messages and window events. */
void runFor (ClapHost& clap, int ms)
{
    // Timers run on the calling thread, one round every 15 ms or so: 600 ms makes 40 rounds.
    for (int t = 0; t < ms; t += 15)
    {
        clap.runTimers();
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }
}

/** Opens the editor in `window` and clicks its window-size button; the editor's size after. */
std::pair<uint32_t, uint32_t> clickTheSizeButton (ClapHost& clap, HostWindow& window, Findings& f)
{
    // The order matters: the editor is created, then given its parent, then shown. It gets time on
    // the timers before the click, so that the button is there to be hit, and again afterwards, so
    // that the click is handled before the size is read.
    const auto& gui = guiOf (clap);
    f.expect (gui.create (clap.raw(), CLAP_WINDOW_API_X11, false), "no editor");
    clap_window parent { CLAP_WINDOW_API_X11, {} };
    parent.x11 = window.window;
    f.expect (gui.set_parent (clap.raw(), &parent), "not embedded");
    f.expect (gui.show (clap.raw()), "not shown");
    runFor (clap, 600);

    const auto before = sizeOf (clap);
    // The button is found from the editor's right edge, so the current width is needed: an editor
    // 800 wide is clicked at x 772. This assumes the editor sits at the top left of the host's
    // window.
    window.click ((int) before.first - 28, 13);
    runFor (clap, 600);
    return sizeOf (clap);
}
} // namespace

TEST (ClapEditor, TheSizeButtonResizesTheEditorWithOrWithoutTheHostsGui)
{
    // The skip is decided ahead of the child process, since a skip inside the child would not mark
    // this test as skipped.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display: run under xvfb-run";

    for (const bool hostGui : { false, true })
    {
        SCOPED_TRACE (hostGui ? "with the host side of clap.gui" : "without it");
        inItsOwnProcess ([hostGui] (Findings& f)
        {
            HostWindow window;
            f.expect (window.display != nullptr, "no display");
            // The second flag offers the host's timer, which the editor needs in both rounds; the
            // third offers the host side of clap.gui, the one thing that varies.
            ClapHost clap (clapFile, { true, true, hostGui });
            const auto before = sizeOf (clap);
            const auto after = clickTheSizeButton (clap, window, f);
            // 900 is the width of the host's window, so the editor must end up narrower than that.
            f.expect (after.first > 0 && after.first < 900, "the editor is " + juce::String (after.first) + " wide");
            f.expect (before.first == 0, "a size before the editor was made");

            // The button cycles to a smaller window; a host with clap.gui is asked to fit it.
            f.expect (! hostGui || ! clap.resizeRequests().empty(), "the host was not asked to fit the editor");
            // Together with the check above, this covers both rounds: each condition is met at
            // once in the round it is not about.
            f.expect (hostGui || clap.resizeRequests().empty(), "a host without clap.gui was asked");
            // Destroyed by hand while the plug-in is still loaded, so that the host's timer count
            // can be read afterwards.
            guiOf (clap).destroy (clap.raw());
            f.expect (clap.timersRegistered() == 0, "the editor's timer outlived it");
        });
    }
}

TEST (ClapEditor, IsClosedWithThePlugInAndNeedsTheHostsTimer)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display: run under xvfb-run";

    inItsOwnProcess ([] (Findings& f)
    {
        // Declared outside the two blocks so that it outlives both plug-ins: the editor left open
        // needs its parent until it goes, and the window is used again afterwards.
        HostWindow window;
        f.expect (window.display != nullptr, "no display");

        {
            ClapHost noTimer (clapFile, { true, false, true });
            // The request is otherwise the one that succeeds below, an embedded X11 editor, so the
            // missing timer is the reason to refuse it.
            f.expect (! guiOf (noTimer).create (noTimer.raw(), CLAP_WINDOW_API_X11, false), "an editor without the host's timer");
            f.expect (! guiOf (noTimer).create (noTimer.raw(), CLAP_WINDOW_API_X11, true), "a floating editor");
        }

        // Left open: the plug-in goes with its editor inside the host's window.
        {
            ClapHost clap (clapFile, { true, true, true });
            const auto& gui = guiOf (clap);
            f.expect (gui.create (clap.raw(), CLAP_WINDOW_API_X11, false), "no editor");
            clap_window parent { CLAP_WINDOW_API_X11, {} };
            parent.x11 = window.window;
            gui.set_parent (clap.raw(), &parent);
            gui.show (clap.raw());
            // Lets the editor come up in the window first. The end of the block then destroys the
            // ClapHost with no gui.destroy before it.
            runFor (clap, 300);
        }

        // The host's window goes on receiving events.
        for (int i = 0; i < 20; ++i)
        {
            // XNextEvent blocks on an empty queue, so it is called only while XPending reports
            // events. The 20 rounds of 15 ms leave about 300 ms for late events from the closed
            // editor to arrive.
            while (XPending (window.display) > 0)
            {
                XEvent e;
                XNextEvent (window.display, &e);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }
    });
}
