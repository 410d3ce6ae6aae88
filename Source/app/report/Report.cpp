// The CSV and JSON reports of a run: one row or object per plosive, and each file's outcome.
#include "app/report/Report.h"
#include "app/files/WriteThrough.h"

#include <cmath>

namespace app
{
namespace
{
// Four decimals: 1.23456 becomes "1.2346". asJson rounds its times to the same step, so a change
// of precision belongs in both places.
juce::String seconds (double s) { return juce::String (s, 4); }
juce::String decibels (float db) { return juce::String (db, 2); }

/** A peak in dBFS with its sign, "-inf" for silence. */
juce::String peakText (float db, int decimals)
{
    if (! std::isfinite (db))
        return "-inf";

    return (db > 0.0f ? "+" : "") + juce::String (db, decimals);
}

juce::String peakText (const RenderResult& r, int decimals)
{
    return peakText (r.peakDbfs(), decimals);
}

/** A peak for the CSV: empty for silence or none, as the JSON's null, which spreadsheets and
    CSV readers take for a missing value. */
juce::String csvPeak (float db, bool present = true)
{
    return present && std::isfinite (db) ? peakText (db, 2) : juce::String();
}

/** A peak for the JSON: null for silence or none. */
juce::var jsonPeak (float db, bool present = true)
{
    return present && std::isfinite (db) ? juce::var (juce::roundToInt (db * 100.0f) / 100.0) : juce::var();
}

/** The channels a plosive was found on, from 1: a poly file's one channel, or all of a mono
    or stereo file's (a stereo pair is one linked voice). */
juce::Array<int> channelsOf (const Burst& b, const RenderResult& r)
{
    juce::Array<int> list;

    // A channel of 0 means the plosive is not tied to one channel, so in a stereo file it lists 1
    // and 2.
    if (b.channel > 0)
        list.add (b.channel);
    else
        for (int ch = 1; ch <= r.channels; ++ch)
            list.add (ch);

    return list;
}

juce::String csvField (const juce::String& s)
{
    // A field holding a separator, quote or line break is quoted and its own quotes doubled: a
    // "b",c becomes "a ""b"",c". Unquoted, that comma would shift every later column of the row.
    return s.containsAnyOf (",\"\r\n") ? "\"" + s.replace ("\"", "\"\"") + "\"" : s;
}

/** What became of a file: "written", "clipped", "ended early", both, or the error. */
juce::String outcomeOf (const RenderResult& r)
{
    // An error outranks the notes: a failed file reports only its reason, even if samples were
    // counted as clipped before it failed.
    if (r.error.isNotEmpty())
        return "failed: " + r.error;

    juce::StringArray notes;

    if (r.clippedSamples > 0)
        notes.add ("clipped");

    if (r.cutShort())
        notes.add ("ended early");

    return notes.isEmpty() ? juce::String ("ok") : notes.joinIntoString (" and ");
}

juce::String asCsv (const std::vector<FileReport>& files)
{
    // One row per plosive, each with its file's peak, clipped samples and outcome; a file
    // without plosives, or one that failed, still gets a row, with the plosive's fields empty.
    // Columns added later come last, so that readers of the columns before them still find
    // them where they were. An analysis writes no output: its output peak is empty.
    // Rows end in CR LF, as CSV's rules have them; a line break inside a quoted name stays as it is.
    juce::String text = "file,start_s,end_s,max_cut_db,output_peak_dbfs,clipped_samples,channels,outcome,voice,input_peak_dbfs\r\n";

    for (const auto& f : files)
    {
        const auto outcome = "," + csvField (outcomeOf (f.result));

        if (f.result.error.isNotEmpty())
        {
            text << csvField (f.file) << ",,,,,," << outcome << ",,\r\n";
            continue;
        }

        const auto fileFields = "," + csvPeak (f.result.peakDbfs(), f.result.audioWritten) + ","
                                + juce::String (f.result.clippedSamples) + ",";
        const auto inputPeak = "," + csvPeak (f.result.inputPeakDbfs()) + "\r\n";

        for (const auto& b : f.result.bursts)
        {
            juce::StringArray channels;

            for (const int ch : channelsOf (b, f.result))
                channels.add (juce::String (ch));

            text << csvField (f.file) << "," << seconds (b.start) << "," << seconds (b.end) << "," << decibels (b.maxCutDb)
                 << fileFields << channels.joinIntoString (" ") << outcome << (b.voiced ? ",yes" : ",no") << inputPeak;
        }

        if (f.result.bursts.empty())
            text << csvField (f.file) << ",,," << fileFields << outcome << "," << inputPeak;
    }

    return text;
}

juce::String asJson (const std::vector<FileReport>& files)
{
    juce::Array<juce::var> list;

    for (const auto& f : files)
    {
        juce::Array<juce::var> plosives;

        for (const auto& b : f.result.bursts)
        {
            auto* row = new juce::DynamicObject();
            row->setProperty ("start_s", juce::roundToInt (b.start * 10000.0) / 10000.0);
            row->setProperty ("end_s", juce::roundToInt (b.end * 10000.0) / 10000.0);
            row->setProperty ("max_cut_db", juce::roundToInt (b.maxCutDb * 100.0f) / 100.0);
            juce::Array<juce::var> channels;

            for (const int ch : channelsOf (b, f.result))
                channels.add (ch);

            row->setProperty ("channels", channels);
            row->setProperty ("voice_present", b.voiced);
            plosives.add (juce::var (row));
        }

        auto* file = new juce::DynamicObject();
        file->setProperty ("file", f.file);
        file->setProperty ("outcome", outcomeOf (f.result));

        if (f.result.error.isNotEmpty())
        {
            list.add (juce::var (file));
            continue;
        }
        file->setProperty ("duration_s", f.result.seconds);
        file->setProperty ("sample_rate", f.result.sampleRate);
        file->setProperty ("channels", f.result.channels);
        file->setProperty ("largest_cut_db", juce::roundToInt (f.result.largestCutDb * 100.0f) / 100.0);
        file->setProperty ("output_bits", f.result.outputBits);
        file->setProperty ("output_float", ! f.result.outputInteger);

        file->setProperty ("input_peak_dbfs", jsonPeak (f.result.inputPeakDbfs()));
        file->setProperty ("output_peak_dbfs", jsonPeak (f.result.peakDbfs(), f.result.audioWritten)); // analysed: null

        file->setProperty ("clipped_samples", f.result.clippedSamples);
        juce::Array<juce::var> processed;

        for (const int ch : f.result.processedList)
            processed.add (ch);

        file->setProperty ("processed_channels", processed);
        file->setProperty ("dual_mono_suspected", f.result.looksDualMono());
        file->setProperty ("plosives_without_voice", f.result.unvoicedCount());
        file->setProperty ("dc_offset", juce::roundToInt (f.result.dcOffset * 1.0e5) / 1.0e5);
        file->setProperty ("dc_removed", f.result.dcRemoved);
        file->setProperty ("plosives", plosives);
        list.add (juce::var (file));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("files", list);
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace

juce::String writeReport (const juce::File& report, const std::vector<FileReport>& files)
{
    const bool json = report.hasFileExtension ("json");
    const auto text = json ? asJson (files) : asCsv (files);
    return writeWholeFile (report, "the report", [&text, json] (juce::OutputStream& out)
    {
        return out.writeText (text, false, false, json ? "\r\n" : nullptr); // the CSV's line ends are its own
    });
}

// Unlike the two notes below, this never returns an empty string, so the caller decides when it
// applies. The peak must be finite, since it is converted to an int: +2.1 dBFS suggests --out -3,
// and a peak of exactly 0 still suggests -1.
juce::String clippingWarning (const juce::String& file, const RenderResult& r, bool analysed)
{
    // Enough trim to bring the peak under full scale, in whole decibels.
    const int trim = juce::jmax (1, (int) std::ceil (r.peakDbfs()));
    return file + ": " + juce::String (r.clippedSamples) + (r.clippedSamples == 1 ? " sample" : " samples")
           + " beyond full scale " + (analysed ? "would clip in a " : "clipped in the ") + juce::String (r.outputBits)
           + "-bit output (peak " + peakText (r, 1)
           + " dBFS); lower the output with --out -" + juce::String (trim) + " or write floating point with --bits 32f";
}

juce::String roomToneNote (const juce::String& file, const RenderResult& r)
{
    if (! r.plosivesLookLikeRoomTone())
        return {};

    const int count = r.unvoicedCount();

    auto note = file + ": " + juce::String (count) + " of " + juce::String ((int) r.bursts.size())
                + " plosives fell where no voice was present, on room tone or rumble (the band below 120 Hz reaches "
                + juce::String (r.unvoicedLowDbfs(), 1) + " dBFS there; the detector listens above -50 dBFS), which the"
                + " processor cuts as plosives; the report marks them with voice \"no\". A high-pass filter below the voice before"
                + " processing, or a lower --sens, avoids them";

    if (r.quieterSens >= 0)
        note << ": --sens " << r.quieterSens << " leaves " << r.quieterSensLeaves << " of them on this file, and may pass"
             << " over softer pops of the voice";

    return note;
}

juce::String dcOffsetWarning (const juce::String& file, const RenderResult& r)
{
    if (! r.dcCostsPops())
        return {};

    const auto where = r.dcOffsetChannel > 0 ? " on channel " + juce::String (r.dcOffsetChannel) : juce::String();
    // The step is named at its size where the file was cut; where nothing was, as what a cut would do.
    const float step = r.dcStepDbfs();
    const auto cuts = std::isfinite (step) ? ", and each cut also cuts the offset, a step (up to " + juce::String (step, 1) + " dBFS here)"
                                           : juce::String (", and a cut would also cut the offset, a step");
    return file + ": a DC offset of " + (r.dcOffset > 0.0 ? "+" : "") + juce::String (r.dcOffset, 4) + " ("
           + juce::String (juce::Decibels::gainToDecibels (std::abs (r.dcOffset)), 1) + " dBFS)" + where
           + " can hide plosives from the detector (some from about 0.01 on, most by 0.1)" + cuts
           + " heard as a thump; --remove-dc takes it out before processing, which mends both";
}

juce::String summaryLine (const juce::String& file, const RenderResult& r, const juce::File& output)
{
    auto line = file + ": " + juce::String (r.seconds, 2) + " s, " + juce::String ((int) r.bursts.size())
                + (r.bursts.size() == 1 ? " plosive" : " plosives") + ", largest cut " + juce::String (r.largestCutDb, 1)
                + " dB, peak " + peakText (r, 1) + " dBFS";

    if (r.clippedSamples > 0)
        line << ", " << juce::String (r.clippedSamples) << " samples CLIPPED";

    if (r.processedChannels.isNotEmpty())
        line << ", channels processed: " << r.processedChannels;

    if (r.passedChannels.isNotEmpty())
        line << ", passed through: " << r.passedChannels;

    // A default-constructed File stands for a run that wrote no audio.
    return output == juce::File() ? line + " (analysed, no audio written)" : line + " -> " + output.getFullPathName();
}
} // namespace app
