#pragma once

#include "app/render/RenderResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Opening an input: the formats read, the length a file really holds, and what the result
// says of it.
namespace app
{
/** An input file opened for reading, with what it really holds. */
struct Input
{
    juce::File file;
    juce::String asGiven; // the path as the user gave it, for a command to run from where they are; empty: the full path
    std::unique_ptr<juce::AudioFormatReader> reader;
    int channels = 0;
    double rate = 0.0;
    juce::int64 length = 0; // the frames present, fewer than the header says in a cut file
    std::unique_ptr<juce::AudioFormatReader> frames; // a faster reader of the same audio, for some WAV files
    juce::String nameNote; // where the file's name says another format than its content
    int stream = 0;        // the audio stream to read, from 1 (0: the first), of a file ffmpeg decodes

    // What opening it found to say: how it was read and what of it is left out.
    juce::StringArray notes;
    juce::String lengthWarning;   // a WAV whose header's data size is not the frames that follow it
    bool video = false;           // ffmpeg's decode of a file that also holds a picture
    juce::uint32 decodedMask = 0; // the speakers of ffmpeg's decode, as a WAV mask; 0 for none

    /** The reader of the audio: `frames` where there is one, else `reader`. */
    juce::AudioFormatReader& audio() const { return frames != nullptr ? *frames : *reader; }
};

/** Opens `input.file`; the error, if any, names it. */
juce::String openInput (Input& input);

/** The ffmpeg command that converts `path` (as the user gave it, so that it runs from where
    they are) to a WAV of 32-bit floats beside it, or 64-bit floats for `float64`: floats
    hold any source's samples, and levels beyond full scale, which a 24-bit integer output
    would clip. */
juce::String conversionCommand (const juce::String& path, bool float64 = false);

/** What the result says of the input before any audio: its rate, channels and length, what
    its header promised, an Ogg stream cut without its end mark, a name that says another
    format. */
void describeInput (const Input& input, RenderResult& result);

/** Which channel is which speaker, as the file's format defines it (a WAV or FLAC mask,
    FLAC's and Vorbis's layouts by channel count, Opus's mapping); discrete channels for a
    file that names none. */
juce::AudioChannelSet speakersOf (const Input& input);

/** The formats the renderer reads itself; shared, read-only once made. Anything else that
    ffmpeg decodes is read through the ffmpeg program (`formats/FfmpegInput.h`). */
juce::AudioFormatManager& formats();

/** A lossy input has no bit depth of its own: its decoded audio is written at 24 bits. */
bool isLossy (const juce::AudioFormatReader& reader);

/** For a file of an audio format the renderer does not read, the reason ("Opus is not
    read"); empty for any other file. */
juce::String unreadFormat (const juce::File& file);

/** True for a format, by the name formatByContent gives it, that this build reads (Opus
    only with libopusfile); false for an empty name. */
bool readsFormat (const juce::String& formatName);

/** The most channels a file may have. */
constexpr int maxChannels = 64;

/** A reader of `file` by the format its content says it is (else by its name), as the
    render's is made but without its corrections for cut files and MP3 delays; null when
    nothing reads it. */
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file, int stream = 0);

/** Frames in a readable audio file, or 0. */
juce::int64 lengthOf (const juce::File& file);
} // namespace app
