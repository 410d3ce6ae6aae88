#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Audio of any format that Debian's ffmpeg decodes, read from the ffmpeg program through a
// pipe. FFmpeg's libraries are not linked into the renderer: Debian builds them with GPL
// parts, and the programs run as processes of their own.
namespace app
{
/** What ffprobe says of a file's audio. */
struct ProbedAudio
{
    juce::String error;          // why it cannot be read; empty when it can
    juce::String container;      // ffprobe's name of the container ("mov,mp4,m4a,3gp,3g2,mj2")
    juce::String codec;          // the chosen stream's codec ("aac", "alac", "pcm_alaw")
    int streams = 0;             // audio streams in the file
    int stream = 1;              // the one read, from 1
    bool video = false;          // a picture stream, not a cover image
    int channels = 0;
    double rate = 0.0;
    juce::uint32 mask = 0;       // the speakers, as a WAV mask; 0 when ffmpeg names none
    bool lossy = true;
    bool floats = false;         // the decode is float, and so is the output
    int bits = 24;               // the output's depth: the source's for lossless audio, 24 for lossy
    bool narrowedToPcm16 = false; // A-law, µ-law or ADPCM, written as 16-bit PCM
    juce::int64 estimatedFrames = 0; // the container's word for its length; the decode's count decides
    juce::int64 recordedFrames = -1; // the stream's length in frames, where the container records it so (an MP4's edit list); -1: none
    juce::StringPairArray tags;  // WAV INFO ids (INAM, IART, ...) to their text
};

/** What ffprobe says of `file`'s audio stream `stream` (from 1; 0 for the first); the
    error names the file, or the package to install when ffprobe is missing. */
ProbedAudio probeAudio (const juce::File& file, int stream);

/** A reader of the decoded audio of `file`'s stream as `probe` says it: 32-bit integers (in
    the top bits, as JUCE's readers give them) or floats, at the source's rate and in its
    channel order (FFmpeg's, which is a WAV file's). Its length is the frames ffmpeg decodes,
    counted by decoding the stream once: the encoder's priming and padding are left out, as
    the container records them (MP4 edit lists, Opus pre-skip, LAME's header). A read
    before the last one starts the decoder again. Null when ffmpeg fails or decodes nothing. */
std::unique_ptr<juce::AudioFormatReader> ffmpegReader (const juce::File& file, const ProbedAudio& probe, juce::String& error);

/** The reader's format name. */
inline constexpr const char* kFfmpegFormat = "FFmpeg decode";

/** The ffmpeg command that puts `audio` under `video`'s picture, for a POSIX shell: the
    picture copied, the audio encoded as the container holds it (float audio as float PCM
    where it holds PCM). */
juce::String remuxCommand (const juce::File& video, const juce::File& audio, bool floatAudio);
} // namespace app
