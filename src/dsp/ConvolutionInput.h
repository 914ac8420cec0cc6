// What every response of a band convolves with: the input's recent history and its spectra, made once per band.
#pragma once

#include "AlignedFloats.h"
#include "ConvolutionPlans.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

/** All entries of a band hear the same input, so the band keeps one history of it and transforms it once per
    level period; each entry only multiplies those spectra by its own and transforms the sum back. While no entry
    convolves (a band at its flat setting) the spectra are not kept up to date; the history is, and the spectra
    are remade from it when an entry starts again. Channels are transformed in pairs, (0, 1), (2, 3) and so on,
    through one complex transform each (PairedTransform); an odd last channel alone. */
class ConvolutionInput
{
public:
    /** Allocates for the plans' layout and channel count; the plans may be shared with other bands. */
    void prepare (std::shared_ptr<const ConvolutionPlans> plans, int numChannels);

    /** The same with plans of its own, made for the layout. */
    void prepare (const ConvolutionLayout& layout, int numChannels);

    /** Silence from here on: history and spectra cleared, clock back to 0. */
    void reset() noexcept;

    /** How many samples may be pushed before the next head-length boundary, where levels may fall due. */
    int samplesToNextBoundary() const noexcept;

    /** Appends count samples of each channel (one pointer per prepared channel), at most samplesToNextBoundary();
        a sample that is not finite enters as silence, so that one bad sample from the host cannot stay in the
        history and spectra for good. */
    void push (const float* const* channels, int count) noexcept;

    /** At a boundary, transforms the newest window of every level due now and returns their bit mask; 0 elsewhere,
        and while the spectra are not kept up to date. */
    std::uint32_t transformDueLevels() noexcept;

    /** After a push of count samples (and transformDueLevels), decides how the responses convolve their heads with
        them: a chunk of at least minimumTransformedChunk() samples through the transform of the newest window of
        2 * headLength samples, made here once for every response, a shorter one directly. */
    void prepareHead (int count) noexcept;
    bool headIsTransformed() const noexcept { return headTransformed; }
    int minimumTransformedChunk() const noexcept { return std::max (1, layout.headLength / directHeadDivisor); }

    /** Keeps the spectra up to date from now on, remaking them from the history if they were left behind. */
    void keepSpectraCurrent() noexcept;
    void leaveSpectraBehind() noexcept { spectraCurrent = false; }

    std::int64_t getClock() const noexcept { return clock; }
    int getNumChannels() const noexcept { return numChannels; }
    const ConvolutionLayout& getLayout() const noexcept { return layout; }
    const ConvolutionPlans& getPlans() const noexcept { return *plans; }

    /** The last count samples of a channel (count at most the head length plus one boundary period); the
        history before them reaches back at least the head length. */
    const float* newest (int channel, int count) const noexcept { return histories[(size_t) channel].get() + writeIndex - count; }

    /** The spectrum transformed age periods ago at a level, as interleaved complex bins. */
    const float* spectrum (int level, int channel, int age) const noexcept;

    /** The spectra of count successive ages from firstAge on, into out. */
    void spectra (int level, int channel, int firstAge, int count, const float** out) const noexcept;
    const RealTransform& transform (int level) const noexcept { return plans->level (level); }
    const PairedTransform& pairedTransform (int level) const noexcept { return plans->pairedLevel (level); }

    /** The spectrum of the newest 2 * headLength samples, while headIsTransformed(). */
    const float* headSpectrum (int channel) const noexcept { return headSpectra[(size_t) channel]; }
    const RealTransform& getHeadTransform() const noexcept { return plans->head(); }
    const PairedTransform& getPairedHeadTransform() const noexcept { return plans->pairedHead(); }

    /** Work arrays the responses share, one at a time: a sum of products per channel, and the signal and spectrum
        of an inverse transform of a channel or a pair. */
    float* product (int channel) noexcept { return products.get() + channel * productStride; }
    float* transformSignal() noexcept { return signal.get(); }
    float* transformWork() noexcept { return spectrumWork.get(); }

private:
    struct LevelSpectra
    {
        const RealTransform* transform = nullptr; // in plans
        int stride = 0;     // floats between spectra, aligned
        int depth = 0;      // spectra kept per channel
        int newest = 0;     // slot of the spectrum transformed last
        AlignedFloats bins;
    };

    // Below headLength / directHeadDivisor samples a chunk's direct convolution with the head costs less than the
    // transforms; measured with bench/core/ProcessorBench.cpp on the AVX2 kernels, with blocks shorter than the
    // prepared size.
    static constexpr int directHeadDivisor = 4;
    static constexpr int roomInLargestPeriods = 4;

    void transformLevel (int level, std::int64_t windowEnd, int slot) noexcept;
    /** Transforms the size samples of every channel that end endIndex into its history into spectrum (channel). */
    template <typename Spectrum>
    void transformWindows (const RealTransform& real, const PairedTransform& paired, int endIndex, Spectrum spectrum) noexcept;
    void compactHistory() noexcept;

    std::shared_ptr<const ConvolutionPlans> plans;
    ConvolutionLayout layout; // the plans' own, copied so that the block path reads it without an indirection
    int numChannels = 0;
    std::vector<LevelSpectra> levels;
    std::vector<AlignedFloats> histories;
    int historyKept = 0;     // samples moved back to the start when a history fills up
    int writeIndex = 0;
    std::int64_t clock = 0;  // input samples since the last reset
    bool spectraCurrent = true;

    const RealTransform* headTransform = nullptr; // in plans
    AlignedFloats ownHeadSpectra;             // per channel, where the head's window is transformed on its own
    int headStride = 0;
    std::vector<const float*> headSpectra;   // per channel: in ownHeadSpectra, or level 0's newest spectrum
    bool headTransformed = false;
    bool levelZeroTransformedNow = false;     // at the end of the chunk just pushed

    // The signal array holds one channel's window or a pair's, interleaved, on the way in, and the result of an
    // inverse transform on the way out; never both at once.
    AlignedFloats signal, spectrumWork, products;
    int productStride = 0;
};
