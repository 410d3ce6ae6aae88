// The output chosen from its name and the input, and what the result says of it.
#include "app/render/OutputSpec.h"
#include "app/formats/AiffStream.h"
#include "app/formats/FlacComment.h"
#include "app/formats/WavChunks.h"

namespace app
{
namespace
{
/** Adds to `metadata` the INFO entries of a WAV input that JUCE's reader loses: those after
    an entry of odd length. Only the ids JUCE's writer knows are written. */
void carryInfo (const juce::File& wav, juce::StringPairArray& metadata)
{
    const auto info = wavInfo (wav);

    for (const auto& key : info.getAllKeys())
        metadata.set (key, info[key]);
}

constexpr const char* kProgram = "Dabrelle ";
constexpr const char* kAfter = "; "; // between the entries of a software entry's chain

/** Writes what made the output into a WAV's metadata, the audio untouched: a line of the bext
    chunk's coding history where the input has a bext chunk, as the broadcast convention has
    it (A=PCM,F=48000,W=24,M=stereo,T=...), and the INFO software entry, after the input's
    own where it has one ("ZOOM F6; Dabrelle 1.0.0 ..."). */
struct Record
{
    juce::String historyLine; // empty where the input has no bext chunk
    juce::String software;
};

Record recordFor (const Input& input, const OutputSpec& output, const juce::String& record, const juce::StringPairArray& metadata)
{
    Record r;
    const bool bext = metadata.containsKey (juce::WavAudioFormat::bwavDescription)
                      || metadata.containsKey (juce::WavAudioFormat::bwavOriginator)
                      || metadata.containsKey (juce::WavAudioFormat::bwavCodingHistory);

    if (bext)
    {
        const auto mode = input.channels == 1 ? "mono" : input.channels == 2 ? "stereo" : "multitrack";
        r.historyLine << "A=PCM,F=" << juce::String ((int) input.rate) << ",W=" << juce::String (output.bits) << ",M=" << mode
                      << ",T=" << record << "\r\n";
    }

    // The software entry names the chain that made the file: the input's own (a recorder, an
    // encoder), then this program after it.
    const auto software = metadata[juce::WavAudioFormat::riffInfoSoftware];
    r.software = software.isEmpty() ? record : software + kAfter + record;
    return r;
}

void addRecord (const Record& r, juce::StringPairArray& metadata)
{
    if (r.historyLine.isNotEmpty())
    {
        auto history = metadata[juce::WavAudioFormat::bwavCodingHistory];

        if (history.isNotEmpty() && ! history.endsWith ("\r\n"))
            history << "\r\n";

        metadata.set (juce::WavAudioFormat::bwavCodingHistory, history + r.historyLine);
    }

    metadata.set (juce::WavAudioFormat::riffInfoSoftware, r.software);
}
} // namespace

juce::String recordIn (const Input& input)
{
    if (input.reader == nullptr)
        return {};

    if (input.reader->getFormatName() == "FLAC file")
    {
        const auto comment = flacComment (input.file, kRecordKey);
        return comment.has_value() && comment->startsWith (kProgram) ? *comment : juce::String();
    }

    const auto& values = input.reader->metadataValues;

    if (const auto software = values[juce::WavAudioFormat::riffInfoSoftware]; software.startsWith (kProgram))
        return software.upToFirstOccurrenceOf (kAfter, false, false);
    else if (software.contains (juce::String (kAfter) + kProgram))
        return software.fromLastOccurrenceOf (juce::String (kAfter) + kProgram, true, false).substring (2).upToFirstOccurrenceOf (kAfter, false, false);

    for (const auto& line : juce::StringArray::fromLines (values[juce::WavAudioFormat::bwavCodingHistory]))
        if (line.contains (juce::String (",T=") + kProgram))
            return line.fromFirstOccurrenceOf (",T=", false, false).trim();

    return {};
}

/** The output's format from its name (an analysis's is a WAV that nothing is written to),
    its depth, its speaker layout and the metadata carried into it. */
juce::String chooseOutput (const Input& input, const RenderOptions& options, OutputSpec& spec)
{
    const auto& out = spec.file;
    spec.aifc = ! options.analyzeOnly && out.hasFileExtension ("aifc");
    spec.format = options.analyzeOnly ? formats().findFormatForFileExtension ("wav")
                  : spec.aifc ? formats().findFormatForFileExtension ("aiff")
                  : out.hasFileExtension ("wav;aif;aiff;flac") ? formats().findFormatForFileExtension (out.getFileExtension())
                                                               : nullptr;

    if (spec.format == nullptr)
        return "cannot write " + out.getFullPathName() + ": use .wav, .aiff, .aifc or .flac";

    const auto& reader = *input.reader;
    spec.bits = options.bits > 0 ? options.bits : isLossy (reader) ? 24 : (int) reader.bitsPerSample;

    // JUCE writes no 64-bit float: such an input is written as 32-bit float, which holds the
    // nearest float to each sample, and the summary says so.
    if (spec.bits == 64)
    {
        spec.bits = 32;
        spec.narrowedFrom64 = true;
    }

    // A 32-bit integer input keeps its format unless a depth is asked for.
    spec.integer32 = spec.bits == 32 && (options.bits > 0 ? options.integer32 : ! reader.usesFloatingPointData && ! isLossy (reader));

    if (spec.integer32 && ! spec.isWav() && ! options.analyzeOnly)
        return "cannot write " + out.getFullPathName() + ": " + spec.format->getFormatName()
               + " cannot hold 32-bit integer audio; use a .wav output, or --bits 24";

    // JUCE writes a WAV of 4 GiB of audio or more as RF64, and 32 bits only as float; such an
    // output stays float, and the summary says so.
    if (spec.integer32 && input.length * input.channels * 4 >= ((juce::int64) 1 << 32))
    {
        spec.integer32 = false;
        spec.integerTooLong = true;
    }

    // A WAV output keeps the input's speaker layout (or its discrete channels); the other
    // formats know only the channel count. A plain WAV names no speakers: JUCE's reader
    // guesses them from the count (5.1 for six channels), and its writer would write the
    // guess as a mask, taking the fourth of six channels for an LFE in the next run.
    // Other inputs' speakers are as their formats define them: a 6-channel FLAC or Ogg Vorbis
    // file is 5.1, an AIFF file names none.
    spec.layout = ! spec.isWav() ? juce::AudioChannelSet()
                  : input.channels <= 2 ? input.reader->getChannelLayout()
                                        : speakersOf (input);

    if (spec.isWav() && reader.getFormatName() == "WAV file" && ! extensibleMask (input.file).has_value())
        spec.layout = juce::AudioChannelSet::discreteChannels (input.channels);
    // JUCE's WAV and AIFF writers take each other's metadata (an AIFF's comments become a
    // WAV's notes) once it is marked as meant for them.
    spec.metadata = reader.metadataValues;

    if (reader.getFormatName() == "WAV file")
        carryInfo (input.file, spec.metadata);

    if (spec.metadata.containsKey ("MetaDataSource"))
        spec.metadata.set ("MetaDataSource", spec.format->getFormatName().upToFirstOccurrenceOf (" ", false, false));

    const auto made = spec.isWav() && options.record.isNotEmpty() && ! options.analyzeOnly
                          ? recordFor (input, spec, options.record, spec.metadata)
                          : Record {};

    if (made.software.isNotEmpty())
        addRecord (made, spec.metadata);

    // A WAV output of a WAV or RF64 input has the input's chunks, as they were, around its
    // audio, with the record of what made it: JUCE's writer is given no metadata, and its
    // header is kept out of the file.
    if (spec.isWav() && ! options.analyzeOnly)
    {
        const auto carry = [&]
        {
            return carryWavChunks (input.file, { input.channels, input.rate, spec.bits, spec.bits == 32 && ! spec.integer32,
                                                 input.length, made.historyLine, made.software });
        };
        spec.carried = carry();

        // An output whose chunks take it past 4 GiB is RF64 too, and stays float as above.
        if (spec.carried && spec.carried->rf64 && spec.integer32)
        {
            spec.integer32 = false;
            spec.integerTooLong = true;
            spec.carried = carry();
        }

        if (spec.carried)
        {
            spec.metadata.clear();
            spec.chunkNotes = spec.carried->notes;
        }
    }

    // An AIFF output of an AIFF input has the input's chunks as they were (its markers, their
    // names exactly, its name, author, copyright and annotations); JUCE writes none of its own.
    if (! options.analyzeOnly && spec.format->getFormatName() == juce::AiffAudioFormat().getFormatName())
    {
        spec.aiffChunks = aiffChunks (input.file, spec.chunkNotes);

        if (spec.aiffChunks)
            spec.metadata.clear();
    }

    return {};
}

void describeOutput (const OutputSpec& spec, const RenderOptions& options, RenderResult& result)
{
    result.outputBits = spec.bits;
    result.outputInteger = spec.bits < 32 || spec.integer32;
    result.floatForLength = spec.integerTooLong;
    result.narrowedFrom64 = spec.narrowedFrom64 && ! options.analyzeOnly;

    if (! spec.chunkNotes.isEmpty() && ! options.analyzeOnly)
        result.nameNote << (result.nameNote.isEmpty() ? "" : "; ") << spec.chunkNotes.joinIntoString ("; ");
}

} // namespace app
