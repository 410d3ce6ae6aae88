// What the renderer does with outputs that are already there, one call at a time and in a
// loop of calls: refused before anything is written unless told to replace them or to pass
// over their inputs, a read-only one kept as its owner made it.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "app/formats/MakeWriter.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
using namespace appfixture;

// Plain text, not audio: a file that still holds it was not touched, and isAudio cannot take it
// for a render. The two checks never both pass on one file.
constexpr const char* kMine = "the user's own file";

// Writes a short mono clip at `rate`, 16 bits, with one pop at 0.2 s. Its 0.4 s is the length that
// the summary lines in the rows below show as "0.40 s".
void writeClip (const juce::File& f, double rate)
{
    const auto x = testsupport::voiceWithPops (rate, 0.4, { 0.2 }, 0.4f, 0.05f);
    // The clip is written under its name in lower case and then renamed, so writeAudio looks up
    // the format by ".wav" for ZOOM0001.WAV too. For a name already in lower case the two are the
    // same file and nothing is moved.
    const auto lower = f.getSiblingFile (f.getFileName().toLowerCase());
    writeAudio (lower, { x }, rate, 16);
    ASSERT_TRUE (lower == f || lower.moveFileTo (f)) << f.getFullPathName();
}

/** The small folder every row starts from: two field recorders' days with one file name in
    each, a take with the user's own file where its output goes, the same made read-only, and
    a folder of four takes whose first two outputs an earlier run wrote. */
void makeFolder (const juce::File& d)
{
    writeClip (d.getChildFile ("dup/day1/ZOOM0001.WAV"), 48000.0);
    // The second day's rate differs so that the output of two takes with one name shows which of
    // them it came from: isAudio at 48000 fails if this one replaced the first.
    writeClip (d.getChildFile ("dup/day2/ZOOM0001.WAV"), 32000.0);
    writeClip (d.getChildFile ("take.wav"), 48000.0);
    d.getChildFile ("take_deplosived.wav").replaceWithText (kMine);
    writeClip (d.getChildFile ("ro/take.wav"), 48000.0);
    // Writing the clip above has already made the ro folder, which this text file needs. The mode
    // is taken away only after the text is in.
    const auto locked = d.getChildFile ("ro/take_deplosived.wav");
    locked.replaceWithText (kMine);
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0444), 0);

    for (const char* name : { "a", "b", "c", "d" })
        writeClip (d.getChildFile ("half").getChildFile (juce::String (name) + ".wav"), 48000.0);

    // create() also makes the missing out folder, without which neither of the text files here
    // could be written. Only a and b get an output, so c and d are the takes left to do.
    d.getChildFile ("out/a.wav").create();
    d.getChildFile ("out/a.wav").replaceWithText (kMine);
    d.getChildFile ("out/b.wav").replaceWithText (kMine);
}

bool isMine (const juce::File& f)
{
    return f.loadFileAsString() == kMine;
}

// An unreadable file comes back from readAudio with a rate of 0, so this is false for a missing
// file and for the user's text as well as for audio at another rate. The samples themselves are
// not compared.
bool isAudio (const juce::File& f, double rate = 48000.0)
{
    return readAudio (f).sampleRate == rate;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// file that cannot be looked up gives -1, which equals no mode.
int modeOf (const juce::File& f)
{
    struct stat s {};
    return ::stat (f.getFullPathName().toRawUTF8(), &s) == 0 ? (int) (s.st_mode & 07777) : -1;
}
} // namespace

// Each row is a fresh folder, one or more runs of the program in it, and what must be true
// afterwards. A refusal is exit code 2 with the old file intact; a skip is exit code 0 with the
// old file intact; a replacement is exit code 0 with audio where the text was.
TEST (CliExisting, OutputsAlreadyThereAreReplacedOnlyWhenAskedAndResumedWhenAsked)
{
    struct Row
    {
        const char* what;
        std::vector<juce::StringArray> calls; // run one after another, as a shell loop would
        // One exit code for each entry of `calls`, in the same order; the loop below indexes both
        // with one counter, so a row needs as many codes as calls.
        std::vector<int> codes;
        juce::StringArray said; // in the last call's output
        std::function<void (const juce::File&)> check;
    };

    // The texts are searched for inside the output, so a row may give just the part that matters
    // to it. Paths are expected as typed on the command line, relative to the row's folder.
    const Row rows[] = {
        { "an output already there",
          { { "process", "take.wav" } }, { 2 },
          { "dabrelle: the output take_deplosived.wav is already there; nothing was written (--overwrite or -y replaces it,"
            " --skip-existing passes over its input)" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("take_deplosived.wav"))); } },
        { "-o naming a file that is there",
          { { "process", "take.wav", "-o", "take_deplosived.wav" } }, { 2 }, { "the output take_deplosived.wav is already there" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("take_deplosived.wav"))); } },
        { "a read-only output",
          { { "process", "ro/take.wav" } }, { 2 }, { "the output ro/take_deplosived.wav is already there" },
          [] (const juce::File& d)
          {
              // Both the text and the mode are checked, since a file could keep its content and
              // still lose its protection.
              EXPECT_TRUE (isMine (d.getChildFile ("ro/take_deplosived.wav")));
              EXPECT_EQ (modeOf (d.getChildFile ("ro/take_deplosived.wav")), 0444);
          } },
        { "a loop of two calls into one --out-dir",
          { { "process", "dup/day1/ZOOM0001.WAV", "--out-dir", "fixed" }, { "process", "dup/day2/ZOOM0001.WAV", "--out-dir", "fixed" } },
          { 0, 2 }, { "the output fixed/ZOOM0001.WAV is already there" },
          [] (const juce::File& d) { EXPECT_TRUE (isAudio (d.getChildFile ("fixed/ZOOM0001.WAV"), 48000.0)) << "the first day's take lost"; } },
        { "--overwrite",
          { { "process", "take.wav", "--overwrite" } }, { 0 }, { "take.wav: 0.40 s" },
          [] (const juce::File& d) { EXPECT_TRUE (isAudio (d.getChildFile ("take_deplosived.wav"))); } },
        { "-y on a read-only output",
          { { "process", "ro/take.wav", "-y" } }, { 0 }, { "ro/take.wav: 0.40 s" },
          [] (const juce::File& d)
          {
              // The content must change while the mode stays: the text gives way to audio, yet the
              // file is still 0444 afterwards.
              EXPECT_TRUE (isAudio (d.getChildFile ("ro/take_deplosived.wav")));
              EXPECT_EQ (modeOf (d.getChildFile ("ro/take_deplosived.wav")), 0444) << "the owner's mode lost";
          } },
        { "--skip-existing",
          { { "process", "take.wav", "--skip-existing" } }, { 0 },
          { "dabrelle: 1 already done, skipped: its output is already there (first: take.wav)" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("take_deplosived.wav"))); } },
        { "a half-done folder, every output there named at once",
          { { "process", "half", "--out-dir", "out" } }, { 2 },
          { "dabrelle: 2 outputs are already there: out/a.wav, out/b.wav; nothing was written (--overwrite or -y replaces them,"
            " --skip-existing passes over their inputs)" },
          [] (const juce::File& d)
          {
              EXPECT_TRUE (isMine (d.getChildFile ("out/a.wav")));
              // c has no output in the way, so it would be the first to appear if the program
              // checked each output just before writing it. Its absence shows that the whole
              // folder is checked before the first write.
              EXPECT_FALSE (d.getChildFile ("out/c.wav").exists()) << "written before the refusal";
          } },
        { "a half-done folder resumed",
          { { "process", "half", "--out-dir", "out", "--skip-existing" } }, { 0 },
          { "dabrelle: 2 already done, skipped: their outputs are already there (first: half/a.wav)",
            "2 files: 2 written (0 clipped, 0 ended early), 0 failed, 0 skipped, 2 already done" },
          [] (const juce::File& d)
          {
              EXPECT_TRUE (isMine (d.getChildFile ("out/a.wav")));
              EXPECT_TRUE (isMine (d.getChildFile ("out/b.wav")));
              // Of four takes a and b are passed over and c and d rendered, which is the "2
              // written" and "2 already done" of the summary. In the next row the second call
              // finds all four outputs there and counts 4.
              EXPECT_TRUE (isAudio (d.getChildFile ("out/c.wav")));
              EXPECT_TRUE (isAudio (d.getChildFile ("out/d.wav")));
          } },
        { "a folder resumed twice: the second call finds it all done",
          { { "process", "half", "--out-dir", "out", "--skip-existing" }, { "process", "half", "--out-dir", "out", "--skip-existing" } },
          { 0, 0 }, { "dabrelle: 4 already done, skipped" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("out/a.wav"))); } },
        { "a folder replaced",
          { { "process", "half", "--out-dir", "out", "--overwrite" } }, { 0 }, { "4 files: 4 written" },
          [] (const juce::File& d) { EXPECT_TRUE (isAudio (d.getChildFile ("out/a.wav"))); } },
        { "--overwrite with --skip-existing",
          { { "process", "take.wav", "--overwrite", "--skip-existing" } }, { 2 },
          { "--overwrite and --skip-existing cannot be used together" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("take_deplosived.wav"))); } },
        { "an analysis writes nothing, so nothing is in its way",
          { { "process", "take.wav", "--analyze" } }, { 0 }, { "take.wav: 0.40 s" },
          [] (const juce::File& d) { EXPECT_TRUE (isMine (d.getChildFile ("take_deplosived.wav"))); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new folder for each row: rows replace, add and lock files, and one row's leftovers
        // would change the next row's result.
        TempDir tmp;
        makeFolder (tmp.dir);
        // Declared outside the loop so that the last call's output is still there for the texts
        // checked after it.
        appfixture::Run run;

        for (size_t i = 0; i < row.calls.size(); ++i)
        {
            run = dabrelle (row.calls[i], tmp.dir);
            // The expected code is checked for each call, the earlier ones included, and a
            // mismatch does not stop the row, so the checks of its files still run.
            EXPECT_EQ (run.code, row.codes[i]) << row.calls[i].joinIntoString (" ") << ": " << run.output;
        }

        for (const auto& text : row.said)
            EXPECT_TRUE (run.output.contains (text)) << run.output;

        row.check (tmp.dir);

        // Nothing half-written is left anywhere.
        EXPECT_TRUE (tmp.dir.findChildFiles (juce::File::findFiles, true, "*_temp*").isEmpty());
    }
}

namespace
{
// Reads the file as WAV directly, since the Audio that readAudio returns carries no metadata. The
// reader takes over the released stream, and a file that is not a WAV gives an empty array, in
// which any key looks up as an empty string.
juce::StringPairArray metadataOf (const juce::File& f)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}

/** A broadcast WAV of `x` with a recorder's coding history and software entry. */
void writeBroadcastWav (const juce::File& f, const std::vector<float>& x)
{
    // The coding history ends in CR LF, so a line added after it stands on its own. The test below
    // counts on that when it splits the history into two entries.
    auto metadata = juce::WavAudioFormat::createBWAVMetadata ("Scene 4", "Velmora recorder", "VLM0001", juce::Time (2026, 11, 16, 9, 30),
                                                              0, "A=PCM,F=48000,W=16,M=mono,T=Velmora recorder\r\n");
    metadata.set (juce::WavAudioFormat::riffInfoSoftware, "Velmora recorder 2.1");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (f);
    const auto writer = app::makeWriter (wav, stream, 48000.0, 1, 16, metadata);
    // Leaves the helper here when there is no writer, before the pointer is used below.
    ASSERT_NE (writer, nullptr);
    const float* channels[] = { x.data() };
    writer->writeFromFloatArrays (channels, 1, (int) x.size());
}
} // namespace

// Each output says what made it; run again over its own outputs, the program passes them
// over with a note unless told --again, and the record changes nothing of the audio.
TEST (CliExisting, ARunAgainOverItsOwnOutputsPassesThemOverUnlessToldAgain)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.3, 0.7 }, 0.4f, 0.05f);
    writeAudio (d.getChildFile ("take.wav"), { x }, 48000.0, 16);

    const auto first = dabrelle ({ "process", "take.wav", "-o", "fixed.wav" }, d);
    ASSERT_EQ (first.code, 0) << first.output;
    // The record starts with the program's name and version and then the settings; no options were
    // given, so these are the values of a plain run.
    EXPECT_TRUE (metadataOf (d.getChildFile ("fixed.wav"))[juce::WavAudioFormat::riffInfoSoftware]
                     .startsWith ("Dabrelle " DABRELLE_PROJECT_VERSION " sens 50 amount 70 freq 150"));

    // The same audio as a render without a record.
    PlosiveProcessor p;
    // renderFile takes this counter by reference, so it has to be a named variable although the
    // test never reads it.
    std::atomic<juce::int64> done { 0 };
    // An empty error string means the render succeeded. The processor is used as constructed, so
    // the comparison below also needs its starting settings to match those of a run without
    // options.
    ASSERT_EQ (app::renderFile (p, d.getChildFile ("take.wav"), d.getChildFile ("plain.wav"), done).error, "");
    // Vectors of floats are compared exactly: one differing sample, or one more or less, fails.
    EXPECT_TRUE (readAudio (d.getChildFile ("fixed.wav")).channels == readAudio (d.getChildFile ("plain.wav")).channels);

    // Passing a file over is not a failure: the exit code stays 0, and only the note and the
    // missing output show that nothing was made.
    const auto again = dabrelle ({ "process", "fixed.wav", "-o", "twice.wav" }, d);
    EXPECT_EQ (again.code, 0) << again.output;
    EXPECT_TRUE (again.output.contains ("dabrelle: note: fixed.wav: passed over: made by this program (Dabrelle ")) << again.output;
    EXPECT_FALSE (d.getChildFile ("twice.wav").exists()) << "an output of this program cut again";

    const auto told = dabrelle ({ "process", "fixed.wav", "-o", "twice.wav", "--again" }, d);
    EXPECT_EQ (told.code, 0) << told.output;
    EXPECT_TRUE (d.getChildFile ("twice.wav").existsAsFile());

    // A broadcast WAV's software entry names its recorder, then this program; the record is a
    // line of its coding history too, and a folder run over an output renamed as a recording
    // still knows it.
    writeBroadcastWav (d.getChildFile ("bwf.wav"), x);
    // The output goes into the folder `in` under a name that does not hint at a render, so the
    // folder run below can know it by its metadata alone.
    const auto broadcast = dabrelle ({ "process", "bwf.wav", "-o", "in/renamed.wav" }, d);
    ASSERT_EQ (broadcast.code, 0) << broadcast.output;
    const auto values = metadataOf (d.getChildFile ("in/renamed.wav"));
    EXPECT_TRUE (values[juce::WavAudioFormat::riffInfoSoftware].startsWith ("Velmora recorder 2.1; Dabrelle " DABRELLE_PROJECT_VERSION " sens 50"))
        << values[juce::WavAudioFormat::riffInfoSoftware];
    // trim() takes off the last line ending, so that it cannot count as a further, empty line.
    // What is left is the recorder's own line, unchanged, and then this program's.
    const auto history = juce::StringArray::fromLines (values[juce::WavAudioFormat::bwavCodingHistory].trim());
    ASSERT_EQ (history.size(), 2) << values[juce::WavAudioFormat::bwavCodingHistory];
    EXPECT_EQ (history[0], "A=PCM,F=48000,W=16,M=mono,T=Velmora recorder");
    EXPECT_TRUE (history[1].startsWith ("A=PCM,F=48000,W=16,M=mono,T=Dabrelle " DABRELLE_PROJECT_VERSION " sens 50")) << history[1];

    // The folder now holds one earlier output and one untouched recording, so the run must report
    // 2 files, 1 written and 1 made by this program.
    writeAudio (d.getChildFile ("in/new.wav"), { x }, 48000.0, 16);
    const auto folder = dabrelle ({ "process", "in", "--out-dir", "out" }, d);
    EXPECT_EQ (folder.code, 0) << folder.output;
    EXPECT_TRUE (folder.output.contains ("2 files: 1 written (0 clipped, 0 ended early), 0 failed, 0 skipped, 1 made by this program"))
        << folder.output;
    EXPECT_FALSE (d.getChildFile ("out/renamed.wav").exists());
    EXPECT_TRUE (d.getChildFile ("out/new.wav").existsAsFile());

    // A WAV that ffmpeg wrote names ffmpeg as its software: the record follows it.
    juce::ChildProcess ffmpeg;
    ASSERT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-nostdin", "-v", "error", "-i", d.getChildFile ("take.wav").getFullPathName(),
                                                   d.getChildFile ("lavf.wav").getFullPathName() }))
        << "ffmpeg is installed by scripts/deps.sh";
    ffmpeg.waitForProcessToFinish (60000);
    // Checks the premise first: if ffmpeg left no software entry, the steps after this would not
    // test a record that follows another program's.
    ASSERT_TRUE (metadataOf (d.getChildFile ("lavf.wav"))[juce::WavAudioFormat::riffInfoSoftware].startsWith ("Lavf"));
    ASSERT_EQ (dabrelle ({ "process", "lavf.wav", "-o", "lavf_fixed.wav" }, d).code, 0);
    const auto lavf = dabrelle ({ "process", "lavf_fixed.wav", "-o", "lavf_twice.wav" }, d);
    EXPECT_TRUE (lavf.output.contains ("dabrelle: note: lavf_fixed.wav: passed over: made by this program (Dabrelle ")) << lavf.output;
    EXPECT_FALSE (d.getChildFile ("lavf_twice.wav").exists());

    // A FLAC output's record is a Vorbis comment.
    ASSERT_EQ (dabrelle ({ "process", "take.wav", "-o", "fixed.flac" }, d).code, 0);
    // The same steps as for the WAV, through a format that keeps its metadata in another way.
    const auto flac = dabrelle ({ "process", "fixed.flac", "-o", "twice.flac" }, d);
    EXPECT_EQ (flac.code, 0) << flac.output;
    EXPECT_TRUE (flac.output.contains ("dabrelle: note: fixed.flac: passed over: made by this program (Dabrelle ")) << flac.output;
    EXPECT_FALSE (d.getChildFile ("twice.flac").exists());
    // FLAC is lossless, so both outputs of the same take must decode to exactly the same floats.
    EXPECT_TRUE (readAudio (d.getChildFile ("fixed.flac")).channels == readAudio (d.getChildFile ("fixed.wav")).channels);
}

// New outputs, reports and plots get the mode the user's umask leaves, as any program's new
// files do (they were 0644 whatever it was).
TEST (CliExisting, NewFilesTakeTheUmasksMode)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeAudio (d.getChildFile ("take.wav"), { testsupport::voiceWithPops (48000.0, 0.4, { 0.2 }, 0.4f, 0.05f) }, 48000.0, 16);

    // These are octal: a new file starts from 0666 and loses the bits in the mask. 0666 without
    // 002 is 0664, without 077 it is 0600, and without 022 it is 0644.
    for (const auto& [mask, mode] : { std::pair (002, 0664), std::pair (077, 0600), std::pair (022, 0644) })
    {
        SCOPED_TRACE (juce::String::toHexString (mask));
        // The mask belongs to the process and is inherited by the program started below. It is put
        // back straight after the run and before the ASSERT, which may leave the test, so no later
        // test runs under it.
        const auto old = ::umask ((mode_t) mask);
        // The number is printed in decimal, so 0664 names its files 436, 0600 gives 384 and 0644
        // gives 420. Three different names keep one round's outputs from being in the way of the
        // next.
        const auto name = juce::String (mode);
        const auto run = dabrelle ({ "process", "take.wav", "-o", name + ".wav", "--report", name + ".csv", "--plot", name + ".png" }, d);
        ::umask (old);
        ASSERT_EQ (run.code, 0) << run.output;

        // The audio, the report and the plot of one run are checked separately, so a wrong mode on
        // one of them is reported with its ending.
        for (const auto* ending : { ".wav", ".csv", ".png" })
            EXPECT_EQ (modeOf (d.getChildFile (name + ending)), mode) << ending;
    }
}
