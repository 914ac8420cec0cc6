// The one index of shared response pieces, and how each kind of piece is built.
#include "ResponseLibrary.h"

#include "EmbeddedResponses.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <string_view>

std::shared_ptr<ResponseLibrary> ResponseLibrary::getShared()
{
    // The one registry of the process. Holding it weakly lets it go with its last user, so that nothing of it is
    // left behind when a host unloads the plug-in.
    static std::mutex lock;
    static std::weak_ptr<ResponseLibrary> current;

    const std::lock_guard<std::mutex> guard (lock);
    auto library = current.lock();
    if (library == nullptr)
    {
        library = std::shared_ptr<ResponseLibrary> (new ResponseLibrary());
        current = library;
    }
    return library;
}

ResponseLibrary::~ResponseLibrary() = default;

template <typename Key, typename Value, typename Build>
std::shared_ptr<const Value> ResponseLibrary::find (Shelf<Key, Value>& shelf, const Key& key, Build&& build)
{
    std::shared_ptr<Piece<Value>> piece;
    {
        const std::lock_guard<std::mutex> guard (indexLock);

        // Pieces no one holds any more leave the index; it stays as small as what the process uses.
        for (auto it = shelf.begin(); it != shelf.end();)
            it = it->second.expired() ? shelf.erase (it) : std::next (it);

        auto& slot = shelf[key];
        piece = slot.lock();
        if (piece == nullptr)
        {
            // Not make_shared: its one block would outlive the piece for as long as the index points at it.
            piece = std::shared_ptr<Piece<Value>> (new Piece<Value>());
            slot = piece;
        }
    }

    // Outside the index lock, so that other pieces build meanwhile; whoever else wants this one waits here for it.
    // A build that throws leaves the piece unbuilt for the next to try.
    std::call_once (piece->built, [&] { piece->value = build(); });

    // Points into the piece and keeps it, and with it the value, alive.
    return std::shared_ptr<const Value> (piece, piece->value.get());
}

std::shared_ptr<const ResponseLibrary::Recorded> ResponseLibrary::recorded (const void* wavData, int size)
{
    const auto* bytes = static_cast<const unsigned char*> (wavData);
    const Identity identity { (std::size_t) size, EmbeddedResponses::hashOf (bytes, (std::size_t) size),
                              std::hash<std::string_view>() (std::string_view (static_cast<const char*> (wavData), (std::size_t) size)) };

    auto response = find (recordings, identity, [&]
    {
        ++decodedCount;
        auto decoded = std::make_unique<Recorded>();
        decoded->identity = identity;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (wavData, (size_t) size, false), true));

        if (reader == nullptr || reader->lengthInSamples <= 0)
            return std::unique_ptr<const Recorded> (std::move (decoded));

        const auto length = (int) reader->lengthInSamples;
        decoded->sampleRate = reader->sampleRate;

        juce::AudioBuffer<float> buffer (1, length);
        reader->read (&buffer, 0, length, 0, true, false);
        const auto* samples = buffer.getReadPointer (0);

        // A one-sample response (the flat position of every band) would otherwise cost a full second-long
        // convolution; as a plain gain it is also exact at every rate.
        if (std::all_of (samples + 1, samples + length, [] (float s) { return s == 0.0f; }))
            decoded->plainGain = samples[0];
        else
            decoded->samples.assign (samples, samples + length);

        return std::unique_ptr<const Recorded> (std::move (decoded));
    });

    return response->sampleRate > 0.0 ? response : nullptr;
}

std::shared_ptr<const std::vector<float>> ResponseLibrary::atRate (const std::shared_ptr<const Recorded>& response,
                                                                    double sampleRate, MinimumPhaseResponse& rebuilder)
{
    if (sampleRate == response->sampleRate)
        return std::shared_ptr<const std::vector<float>> (response, &response->samples);

    return find (rebuilt, std::make_pair (response->identity, sampleRate), [&]
    {
        ++rebuiltCount;

        // The build prepared the common rates: the same samples the rebuild below would give, read in no time.
        const auto embedded = EmbeddedResponses::find (response->identity.bytes, response->identity.hash, sampleRate);
        if (embedded.data != nullptr)
        {
            ++embeddedCount;
            return std::make_unique<const std::vector<float>> (embedded.data, embedded.data + embedded.length);
        }

        // Resampled in the time domain, a shelf that starts with its largest sample rings before it, and cutting
        // that off to keep zero latency changes its gain by many decibels at high rates; rebuilt from its
        // magnitude it keeps the band's sound.
        return std::make_unique<const std::vector<float>> (
            rebuilder.rebuild (response->samples, response->sampleRate, sampleRate));
    });
}

ResponseLibrary::LayoutKey ResponseLibrary::keyOf (const ConvolutionLayout& layout)
{
    LayoutKey key { layout.headLength };
    for (const auto& level : layout.levels)
        key.insert (key.end(), { level.blockSize, level.offset, level.partitions });
    return key;
}

std::shared_ptr<const ConvolutionPlans> ResponseLibrary::plans (const ConvolutionLayout& layout)
{
    return find (layouts, keyOf (layout), [&]
    {
        ++plannedCount;
        return std::make_unique<const ConvolutionPlans> (layout);
    });
}

std::shared_ptr<const ResponsePartitions> ResponseLibrary::partitions (const Recorded& response, double sampleRate,
                                                                       const std::vector<float>& responseAtRate,
                                                                       const ConvolutionPlans& convolutionPlans)
{
    return find (cuts, std::make_tuple (response.identity, sampleRate, keyOf (convolutionPlans.getLayout())), [&]
    {
        ++cutCount;
        return std::make_unique<const ResponsePartitions> (responseAtRate, convolutionPlans);
    });
}

ResponseLibrary::Builds ResponseLibrary::getBuilds() const noexcept
{
    return { decodedCount.load(), rebuiltCount.load(), plannedCount.load(), cutCount.load(), embeddedCount.load() };
}

int ResponseLibrary::getNumLivePieces() const
{
    const std::lock_guard<std::mutex> guard (indexLock);
    const auto live = [] (const auto& shelf)
    {
        return (int) std::count_if (shelf.begin(), shelf.end(), [] (const auto& entry) { return ! entry.second.expired(); });
    };
    return live (recordings) + live (rebuilt) + live (layouts) + live (cuts);
}
