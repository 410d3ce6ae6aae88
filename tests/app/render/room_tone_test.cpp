// Plosives found on room tone or rumble with no voice around them: marked in the report,
// told apart on the plot and named in a note with what to do; speech keeps none of that.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace appfixture;

/** A CSV report's plosive rows, as their fields. */
std::vector<juce::StringArray> plosiveRows (const juce::File& csv)
{
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString());
    std::vector<juce::StringArray> rows;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "\"");

        if (fields.size() > 1 && fields[1].isNotEmpty())
            rows.push_back (fields);
    }

    return rows;
}

/** Rows whose `voice` column is "no". */
int unvoicedRows (const std::vector<juce::StringArray>& rows)
{
    return (int) std::count_if (rows.begin(), rows.end(), [] (const juce::StringArray& r) { return r[8] == "no"; });
}

/** Room rumble: brown noise between 30 and 120 Hz, as a building, traffic or air handling
    leave it (a microphone and its stand pass little below 30 Hz); with a hiss of air 12 dB
    under it when `hiss`. */
std::vector<float> roomTone (double seconds, float rmsDb, bool hiss)
{
    auto x = soxNoise ({ "brownnoise", "highpass", "30", "lowpass", "120" }, seconds, rmsDb);

    if (hiss)
    {
        const auto air = soxNoise ({ "pinknoise", "lowpass", "6000" }, seconds, rmsDb - 12.0f);

        if (air.size() != x.size())
            return {};

        for (size_t i = 0; i < x.size(); ++i)
            x[i] += air[i];
    }

    return x;
}

/** Speech: the recorded voices in turn, with 0.6 s pauses and smooth low thumps (55 Hz under a
    50 ms Hann window, nothing in the voice band) in the pauses, 250 ms before a phrase's first
    word (a "p" held before its vowel; the clips open with 50 ms of silence), and in the middle
    of a phrase. */
std::vector<float> speechWithPops (std::vector<double>& pops, std::vector<double>& inPauses)
{
    std::vector<float> x ((size_t) (0.5 * 48000.0), 0.0f);

    for (const char* name : { "german", "high_female", "low_male", "german" })
    {
        const auto clip = recordedSpeech (name);
        const double start = (double) x.size() / 48000.0, length = (double) clip.size() / 48000.0;
        inPauses.push_back (start - 0.25);
        pops.push_back (inPauses.back());
        pops.push_back (start + length / 2.0);
        x.insert (x.end(), clip.begin(), clip.end());

        x.resize (x.size() + (size_t) (0.6 * 48000.0), 0.0f);
    }

    constexpr int thump = 2400;

    for (const double at : pops)
        for (int i = 0; i < thump; ++i)
        {
            const double window = std::sin (juce::MathConstants<double>::pi * i / thump);
            x[(size_t) (at * 48000.0) + (size_t) i] += (float) (0.2 * window * window * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / 48000.0));
        }

    return x;
}

/** A mono 48 kHz take written as `name` in `dir` and analysed by the program with a CSV
    report: what it said, and the report's plosive rows. */
struct Analysis
{
    Run run;
    std::vector<juce::StringArray> rows;
};

Analysis analyse (const juce::File& dir, const juce::String& name, const std::vector<float>& x)
{
    writeAudio (dir.getChildFile (name), { x }, 48000.0, 24);
    Analysis a;
    a.run = dabrelle ({ "process", name, "--analyze", "--report", "r.csv" }, dir);
    a.rows = plosiveRows (dir.getChildFile ("r.csv"));
    return a;
}

/** The row whose plosive covers `at` seconds, or null. */
const juce::StringArray* rowCovering (const std::vector<juce::StringArray>& rows, double at)
{
    const auto row = std::find_if (rows.begin(), rows.end(), [at] (const juce::StringArray& r)
                                   { return r[1].getDoubleValue() - 0.01 <= at && at <= r[2].getDoubleValue(); });
    return row != rows.end() ? &*row : nullptr;
}
} // namespace

TEST (RoomTone, PlosivesOnRoomToneAloneAreMarkedAndNamedInANote)
{
    struct Case { const char* name; float rmsDb; bool hiss; };
    const Case cases[] = { { "rumble -55 dBFS", -55.0f, false }, { "rumble -45 dBFS", -45.0f, false },
                           { "rumble and hiss -55 dBFS", -55.0f, true }, { "rumble and hiss -45 dBFS", -45.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir tmp;
        const auto room = roomTone (20.0, c.rmsDb, c.hiss);
        ASSERT_FALSE (room.empty()) << "sox is installed by scripts/deps.sh";
        writeAudio (tmp.dir.getChildFile ("room.wav"), { room }, 48000.0, 24);

        const auto run = dabrelle ({ "process", "room.wav", "--analyze", "--report", "r.csv", "--plot", "r.png" }, tmp.dir);
        ASSERT_EQ (run.code, 0) << run.output;
        const auto rows = plosiveRows (tmp.dir.getChildFile ("r.csv"));
        ASSERT_GT (rows.size(), 10u) << "the rumble is over the detector's level gate";
        EXPECT_EQ (unvoicedRows (rows), (int) rows.size());

        const auto count = juce::String ((int) rows.size());
        EXPECT_TRUE (run.output.contains ("dabrelle: note: room.wav: " + count + " of " + count + " plosives fell where no voice was present"))
            << run.output;

        // The note's level is the low band's peaks there: over the tone's RMS, by less than 10 dB.
        const auto level = run.output.fromFirstOccurrenceOf ("reaches ", false, false).getFloatValue();
        EXPECT_GT (level, c.rmsDb) << run.output;
        EXPECT_LT (level, c.rmsDb + 10.0f) << run.output;

        // The sensitivity the note names leaves what it says when the file is analysed with it.
        const auto hint = run.output.fromFirstOccurrenceOf ("--sens ", false, false);
        ASSERT_TRUE (hint.contains (" leaves ")) << run.output;
        const auto again = dabrelle ({ "process", "room.wav", "--analyze", "--sens", juce::String (hint.getIntValue()), "--report", "q.csv" }, tmp.dir);
        ASSERT_EQ (again.code, 0) << again.output;
        const int left = unvoicedRows (plosiveRows (tmp.dir.getChildFile ("q.csv")));
        EXPECT_EQ (left, hint.fromFirstOccurrenceOf (" leaves ", false, false).getIntValue());
        EXPECT_LE (left * 5, (int) rows.size());

        const auto plot = juce::ImageFileFormat::loadFrom (tmp.dir.getChildFile ("r.png"));
        EXPECT_TRUE (plot.isValid());
    }

    // The JSON report marks each plosive and counts them.
    TempDir tmp;
    writeAudio (tmp.dir.getChildFile ("room.wav"), { roomTone (10.0, -50.0f, true) }, 48000.0, 24);
    const auto run = dabrelle ({ "process", "room.wav", "--analyze", "--report", "r.json" }, tmp.dir);
    ASSERT_EQ (run.code, 0) << run.output;
    const auto file = juce::JSON::parse (tmp.dir.getChildFile ("r.json")).getProperty ("files", {})[0];
    const auto* plosives = file.getProperty ("plosives", {}).getArray();
    ASSERT_NE (plosives, nullptr);
    ASSERT_FALSE (plosives->isEmpty());
    EXPECT_EQ ((int) file.getProperty ("plosives_without_voice", -1), plosives->size());

    for (const auto& p : *plosives)
        EXPECT_FALSE ((bool) p.getProperty ("voice_present", true));
}

TEST (RoomTone, PopsOfSpeechAreNeverMarkedWithOrWithoutRumbleUnderThem)
{
    std::vector<double> pops, inPauses;
    const auto speech = speechWithPops (pops, inPauses);
    const auto rumble = roomTone ((double) speech.size() / 48000.0 + 0.1, -45.0f, true);
    ASSERT_GE (rumble.size(), speech.size()) << "sox is installed by scripts/deps.sh";

    for (const bool underRumble : { false, true })
    {
        SCOPED_TRACE (underRumble ? "over rumble" : "alone");
        TempDir tmp;
        auto x = speech;

        if (underRumble)
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += rumble[i];

        const auto [run, rows] = analyse (tmp.dir, "talk.wav", x);
        ASSERT_EQ (run.code, 0) << run.output;

        // The pops in the pauses are found; each pop found says a voice was there.
        for (const double at : pops)
        {
            const auto* row = rowCovering (rows, at);
            const bool inPause = std::find (inPauses.begin(), inPauses.end(), at) != inPauses.end();
            ASSERT_TRUE (row != nullptr || ! inPause) << "the pop at " << at << " s";

            if (row != nullptr)
            {
                EXPECT_EQ ((*row)[8], "yes") << "the pop at " << at << " s";
            }
        }

        // Alone, nothing is marked and there is no note; over rumble the pauses' plosives are.
        EXPECT_EQ (unvoicedRows (rows) > 0, underRumble);
        EXPECT_EQ (run.output.contains ("where no voice was present"), underRumble) << run.output;
    }
}

// Clean speech with pops as a phrase ends and after it, where the voice has fallen away: the
// later ones are marked as having no voice around them, but a loud lone burst is no room
// tone, so no note says it is. The JSON counts only the plosives so marked.
TEST (RoomTone, PopsAfterPhrasesOfCleanSpeechGetNoRoomToneNote)
{
    std::vector<float> x ((size_t) (0.3 * 48000.0), 0.0f);
    std::vector<double> pops;

    for (const char* name : { "low_male", "high_female", "german" })
    {
        const auto clip = recordedSpeech (name);
        x.insert (x.end(), clip.begin(), clip.end());
        const double end = (double) x.size() / 48000.0;
        pops.push_back (end - 0.08);
        pops.push_back (end + 0.35);
        x.resize (x.size() + (size_t) (0.9 * 48000.0), 0.0f);
    }

    for (const double at : pops)
        for (int i = 0; i < 2400; ++i)
        {
            const double window = std::sin (juce::MathConstants<double>::pi * i / 2400.0);
            x[(size_t) (at * 48000.0) + (size_t) i] += (float) (0.2 * window * window * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / 48000.0));
        }

    TempDir tmp;
    const auto [run, rows] = analyse (tmp.dir, "talk.wav", x);
    ASSERT_EQ (run.code, 0) << run.output;

    for (const double at : pops)
        EXPECT_NE (rowCovering (rows, at), nullptr) << "the pop at " << at << " s";

    const int unvoiced = unvoicedRows (rows);
    ASSERT_GT (unvoiced, 0) << "a pop after a phrase has no voice around it";
    ASSERT_LT (unvoiced, (int) rows.size());
    EXPECT_FALSE (run.output.contains ("room tone")) << run.output;
    EXPECT_FALSE (run.output.contains ("note:")) << run.output;

    const auto json = dabrelle ({ "process", "talk.wav", "--analyze", "--report", "r.json" }, tmp.dir);
    ASSERT_EQ (json.code, 0) << json.output;
    const auto file = juce::JSON::parse (tmp.dir.getChildFile ("r.json")).getProperty ("files", {})[0];
    EXPECT_EQ ((int) file.getProperty ("plosives_without_voice", -1), unvoiced);
    EXPECT_EQ (file.getProperty ("plosives", {}).size(), (int) rows.size());
}

// A thump with a crack in it (a bumped stand, a door) reaches into the voice band itself, and
// its sound there dies away after it: that is no voice around it.
TEST (RoomTone, AThumpsOwnCrackIsNoVoice)
{
    TempDir tmp;
    auto x = roomTone (12.0, -50.0f, true);
    ASSERT_FALSE (x.empty()) << "sox is installed by scripts/deps.sh";
    const auto crack = testsupport::noise (240, 0.05f, 9); // 5 ms of broadband noise, -26 dBFS
    std::vector<double> bumps;

    for (double at = 1.0; at < 11.0; at += 1.5)
    {
        bumps.push_back (at);
        const auto start = (size_t) (at * 48000.0);

        for (size_t i = 0; i < 2400; ++i)
        {
            const double t = (double) i / 48000.0;
            x[start + i] += (float) (0.3 * std::exp (-t / 0.015) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t))
                            + (i < crack.size() ? crack[i] : 0.0f);
        }
    }

    const auto [run, rows] = analyse (tmp.dir, "bumps.wav", x);
    ASSERT_EQ (run.code, 0) << run.output;

    for (const double at : bumps)
    {
        const auto* row = rowCovering (rows, at);
        ASSERT_NE (row, nullptr) << "the bump at " << at << " s";
        EXPECT_EQ ((*row)[8], "no") << "the bump at " << at << " s";
    }
}
