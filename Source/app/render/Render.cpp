#include "app/render/Render.h"
#include "app/render/AudioPump.h"
#include "app/render/ChannelPlan.h"
#include "app/render/DcOffset.h"
#include "app/render/Finishing.h"
#include "app/render/InputFile.h"
#include "app/formats/AiffStream.h"
#include "app/formats/FfmpegInput.h"
#include "app/formats/FlacComment.h"
#include "app/formats/MakeWriter.h"
#include "app/formats/WavCarry.h"
#include "app/render/OutputSpec.h"
#include "app/render/Steps.h"
#include "app/files/WriteThrough.h"

// One file through the engine: its settings applied, the input opened, the output chosen,
// the voices started warm, the audio pumped through and the output put in place.
namespace app
{
namespace
{
RenderResult failure (const juce::String& message)
{
    RenderResult r;
    r.error = message;
    return r;
}

// `plain` is in the parameter's own units and is mapped to the 0 to 1 range that the setter takes.
// `id` must name an existing parameter.
void setPlain (PlosiveProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

/** The result's description of the input, the output and the channel plan, before any audio. */
RenderResult describe (const Input& input, const OutputSpec& spec, const ChannelPlan& plan, const RenderOptions& options, const Steps& steps)
{
    RenderResult result;
    describeInput (input, result);
    describeOutput (spec, options, result);

    // A video's picture is not written: the note says how to put the new audio under it.
    if (input.video && ! options.analyzeOnly)
        result.nameNote << (result.nameNote.isEmpty() ? "" : "; ") << "its picture is left out of " << spec.file.getFileName()
                        << "; to put the processed audio back under it: "
                        << remuxCommand (input.file, spec.file, spec.bits == 32 && (! spec.integer32 || spec.integerTooLong));
    result.trace.stepSeconds = steps.step / input.rate;
    result.processedList = plan.processedChannels;
    result.linkedPair = input.channels == 2 && plan.isOneVoice();

    if (plan.passedText.isNotEmpty() || (options.split && input.channels == 2))
    {
        result.processedChannels = plan.processedText;
        result.passedChannels = plan.passedText;
    }

    // The trace is for a plot; a render without one leaves it empty.
    const auto traceSteps = options.trace ? (size_t) ((input.length + steps.step - 1) / steps.step) : 0;
    result.trace.level.assign (traceSteps, 0.0f);
    result.trace.low.assign (traceSteps, 0.0f);
    result.trace.cutDb.assign (traceSteps, 0.0f);
    return result;
}

/** The whole render of the job's input into `stream`: the writer, the voices of the channel
    plan, and the audio, through engines started warm. The writer is closed when it returns. */
juce::String render (PlosiveProcessor& p, const Job& job, std::unique_ptr<juce::OutputStream> stream, RenderResult& result)
{
    const auto& input = job.input;
    const auto& spec = job.output;
    const auto writer = makeWriter (*spec.format, stream, input.rate, input.channels, spec.bits, spec.metadata, spec.layout);

    if (writer == nullptr)
        return "cannot write " + spec.file.getFullPathName() + ": " + spec.format->getFormatName() + " cannot hold "
               + juce::String (spec.bits) + "-bit audio at " + juce::String (input.rate) + " Hz in " + juce::String (input.channels)
               + (input.channels == 1 ? " channel" : " channels")
               + (spec.bits > 24 ? juce::String ("; use --bits 24, or a .wav output for 32-bit float") : juce::String());

    const auto planned = planChannels (speakersOf (job.input), input.channels, job.options.channels, job.options.split);

    if (const auto* error = std::get_if<juce::String> (&planned))
        return input.file.getFullPathName() + ": " + *error;

    const auto& plan = std::get<ChannelPlan> (planned);
    const Steps steps (input.rate);
    Engines engines (p, plan);
    engines.prepare (input.rate, steps.block);

    if (job.options.removeDc)
    {
        const auto means = channelMeans (input.audio(), input.length, input.channels);

        if (means.empty())
            return "cannot read " + input.file.getFullPathName() + ": the file is damaged";

        engines.removedOffsets = offsetsToRemove (means, engines);
    }

    result = describe (job.input, spec, plan, job.options, steps);
    result.dcRemoved = job.options.removeDc;
    result.audioWritten = ! job.options.analyzeOnly;

    if (const auto error = pumpAudio (job, engines, *writer, steps, result); error.isNotEmpty())
        return error;

    collectBursts (engines, result);
    return {};
}

} // namespace

juce::String checkChannels (const juce::File& in, const juce::String& pick, bool split)
{
    Input input;
    input.file = in;

    if (openInput (input).isNotEmpty())
        return {};

    // The same planning as in render(), so a list accepted here is accepted there too.
    const auto planned = planChannels (speakersOf (input), input.channels, pick, split);
    const auto* error = std::get_if<juce::String> (&planned);
    return error != nullptr ? in.getFullPathName() + ": " + *error : juce::String();
}

juce::String applySettings (PlosiveProcessor& p, const Settings& s)
{
    if (s.state != juce::File())
    {
        // A saved state is a few hundred bytes: a file of more than a megabyte (or a device
        // that never ends) is no state, and is not read to its end.
        constexpr juce::int64 largestState = 1 << 20;
        juce::FileInputStream in (s.state);
        juce::MemoryBlock block;

        if (! s.state.existsAsFile() || ! in.openedOk())
            return "cannot read the state file " + s.state.getFullPathName();

        in.readIntoMemoryBlock (block, (ssize_t) largestState + 1);

        if ((juce::int64) block.getSize() > largestState || ! p.restoreState (block.getData(), (int) block.getSize()))
            return s.state.getFullPathName() + " is not a saved Dabrelle state";
    }

    for (size_t i = 0; i < parameters::kCount; ++i)
        if (const auto& value = s.values[i])
            setPlain (p, parameters::kAll[i].id, *value);

    return {};
}

namespace
{
RenderResult renderOnce (PlosiveProcessor& p, const juce::File& in, const juce::File& out, std::atomic<juce::int64>& framesDone,
                         const std::atomic<bool>* cancel, RenderOptions options)
{
    Input input;
    input.file = in;
    input.stream = options.stream;
    input.asGiven = options.inputAsGiven;
    OutputSpec spec;
    spec.file = out;

    if (auto error = openInput (input); error.isNotEmpty())
        return failure (error);

    // This program's own output is not cut again unless asked: its pops are gone, and a cut
    // of what is left takes some of the voice.
    if (! options.again && ! options.analyzeOnly)
        if (const auto record = recordIn (input); record.isNotEmpty())
        {
            RenderResult passed;
            passed.madeBy = record;
            return passed;
        }

    if (auto error = chooseOutput (input, options, spec); error.isNotEmpty())
        return failure (error);

    const Job job { input, spec, options, framesDone, cancel };
    RenderResult result;

    if (options.analyzeOnly)
    {
        const auto error = render (p, job, std::make_unique<DiscardingStream>(), result);
        return error.isEmpty() ? result : failure (error);
    }

    const auto name = out.getFullPathName();

    if (const auto folder = makeFolder (out.getParentDirectory()); folder.failed())
        return failure ("cannot write " + name + ": cannot create its folder: " + folder.getErrorMessage());

    juce::String error;
    auto writeFailure = juce::Result::ok(); // the system's reason, where a write of the output failed
    juce::String whyNot;                    // why the finished output could not be moved into place
    const bool written = writeThroughTemporary (out, [&] (const juce::File& temp)
    {
        auto file = std::make_unique<ReportingFileStream> (temp, writeFailure);
        const bool opened = file->openedOk();
        const auto status = file->getStatus();
        std::unique_ptr<juce::OutputStream> stream = std::move (file);

        if (spec.aifc || spec.aiffChunks)
            stream = std::make_unique<AiffStream> (std::move (stream), spec.aifc, spec.aiffChunks.value_or (juce::MemoryBlock()));

        if (spec.carried)
            stream = std::make_unique<WavBodyStream> (std::move (stream), spec.carried->audioStart);

        // A FLAC output's record, where the format keeps one: a Vorbis comment.
        if (spec.isFlac() && options.record.isNotEmpty())
            stream = std::make_unique<FlacCommentStream> (std::move (stream), juce::String (kRecordKey) + "=" + options.record);

        if (! opened)
            error = "cannot write " + name + ": " + status.getErrorMessage();
        else if (error = render (p, job, std::move (stream), result); error.isEmpty() && spec.isWav()
                 && ! finishWav (input, temp, spec))
            error = "cannot write " + name;

        if (writeFailure.failed())
            error = "cannot write " + name + ": " + writeFailure.getErrorMessage();

        return error.isEmpty();
    }, options.replaceExisting ? Existing::replace : Existing::keep, &whyNot);

    if (! written && whyNot == kAlreadyThere)
    {
        auto late = failure ("not written: " + name + " is already there, made while this run rendered it (by another run?); it is"
                             " left as it is (--overwrite replaces it)");
        late.outputAppeared = true;
        return late;
    }

    if (! written)
        return failure (error.isNotEmpty() ? error : "cannot write " + name + (whyNot.isNotEmpty() ? ": " + whyNot : juce::String()));

    return result;
}

/** For a file whose plosives fell on room tone: the first of the sensitivities 20 and 40
    points under the processor's that leaves at most a fifth of them, by analysing the file
    again at each: at most two analyses more, only for such files. */
void findQuieterSens (PlosiveProcessor& p, const juce::File& in, RenderOptions options, const std::atomic<bool>* cancel,
                      RenderResult& result)
{
    const int unvoiced = result.unvoicedCount();
    juce::MemoryBlock state;
    p.getStateInformation (state);
    // With hintSens left on, renderFile would start this search again from inside itself.
    options.analyzeOnly = true;
    options.trace = false;
    options.hintSens = false;
    const auto* sens = p.apvts.getParameter ("sens");
    const int current = (int) std::lround (sens->convertFrom0to1 (sens->getValue()));

    // From 50 this tries 30, then 10; from 30 it tries 10 and stops at -10.
    for (const int tried : { current - 20, current - 40 })
    {
        if (tried < 0)
            return;

        if (cancel != nullptr && cancel->load())
            return;

        // A fresh processor for each try keeps the caller's sensitivity unchanged.
        PlosiveProcessor quieter;
        quieter.setStateInformation (state.getData(), (int) state.getSize());
        setPlain (quieter, "sens", (float) tried);
        // A counter of its own, so the caller's progress does not count the file twice.
        std::atomic<juce::int64> frames { 0 };
        const auto again = renderFile (quieter, in, {}, frames, cancel, options);

        // A fifth without rounding: of 10 plosives, 2 may remain (10 <= 10) but not 3 (15); of 4,
        // none may.
        if (again.error.isEmpty() && again.unvoicedCount() * 5 <= unvoiced)
        {
            result.quieterSens = tried;
            result.quieterSensLeaves = again.unvoicedCount();
            return;
        }
    }
}
} // namespace

RenderResult renderFile (PlosiveProcessor& p, const juce::File& in, const juce::File& out, std::atomic<juce::int64>& framesDone,
                         const std::atomic<bool>* cancel, RenderOptions options)
{
    auto result = renderOnce (p, in, out, framesDone, cancel, options);

    if (options.hintSens && result.error.isEmpty() && result.madeBy.isEmpty() && result.plosivesLookLikeRoomTone())
        findQuieterSens (p, in, options, cancel, result);

    return result;
}
} // namespace app
