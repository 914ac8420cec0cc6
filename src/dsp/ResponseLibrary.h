// The band responses of every instance in the process: decoded, rebuilt for a rate and cut for a layout once each.
#pragma once

#include "ConvolutionPlans.h"
#include "MinimumPhaseResponse.h"
#include "ResponsePartitions.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

/** A session may hold dozens of instances, all playing the same embedded responses at the session's rate. What
    depends only on a response, the rate and the band's layout is the same in all of them, costs most of the time
    preparing takes, and is the bulk of an instance's memory; so it is made once in the process, by whichever
    instance needs it first, and shared. That is why this one library is process-wide, against the habit of keeping
    state per instance: it holds nothing but immutable pieces, and nothing that changes while an instance plays.

    Each piece is owned by the instances that use it, through shared_ptr, and freed with the last of them; the
    library only remembers where the pieces are (weak pointers). Its lock guards that index and is taken only
    while instances are made or prepared, never while they play: the audio thread reads pieces it already holds.
    Two threads asking for one piece at once get the same one, built by the first while the second waits for that
    piece alone; pieces for other rates build meanwhile on their own threads. */
class ResponseLibrary
{
public:
    /** The library of the process: made with its first user, freed after its last. */
    static std::shared_ptr<ResponseLibrary> getShared();

    /** A response by its content: the WAV file's size and two independent 64-bit hashes of its bytes, so that
        responses registered from memory that is later reused are never mistaken for each other. */
    struct Identity
    {
        std::size_t bytes = 0;
        std::uint64_t hash = 0, check = 0;

        bool operator< (const Identity& other) const noexcept
        {
            return std::tie (bytes, hash, check) < std::tie (other.bytes, other.hash, other.check);
        }
    };

    struct Recorded
    {
        Identity identity;
        std::vector<float> samples;   // the file's first channel, at full length; empty for a plain gain
        double sampleRate = 0.0;
        /** A response that is one sample at frame 0 is a plain gain, applied directly, exactly at any rate. */
        std::optional<float> plainGain;
    };

    /** The response in a whole WAV file in memory (its first channel); null if it does not decode. */
    std::shared_ptr<const Recorded> recorded (const void* wavData, int size);

    /** The response rebuilt for a rate (the recorded samples themselves at their own rate): the one the build
        embedded for a common rate (EmbeddedResponses), or else rebuilt by the caller's rebuilder if no one has
        rebuilt it yet: a band passes one for all its responses. */
    std::shared_ptr<const std::vector<float>> atRate (const std::shared_ptr<const Recorded>& response, double sampleRate,
                                                      MinimumPhaseResponse& rebuilder);

    /** The transforms of a layout. */
    std::shared_ptr<const ConvolutionPlans> plans (const ConvolutionLayout& layout);

    /** The response at a rate (from atRate) cut for the plans' layout. */
    std::shared_ptr<const ResponsePartitions> partitions (const Recorded& response, double sampleRate,
                                                          const std::vector<float>& responseAtRate,
                                                          const ConvolutionPlans& plans);

    /** How many pieces of each kind this library has built since it was made, and how many of the responses at a
        rate it read from the build's table rather than rebuilt; for tests. */
    struct Builds { int decoded = 0, rebuilt = 0, planned = 0, cut = 0, embedded = 0; };
    Builds getBuilds() const noexcept;

    /** Pieces in use now, of every kind; for tests. */
    int getNumLivePieces() const;

    ~ResponseLibrary();

private:
    ResponseLibrary() = default;

    template <typename Value>
    struct Piece
    {
        std::once_flag built;
        std::unique_ptr<const Value> value;
    };

    template <typename Key, typename Value>
    using Shelf = std::map<Key, std::weak_ptr<Piece<Value>>>;

    /** The piece at key on shelf, built by build() if no one holds it. */
    template <typename Key, typename Value, typename Build>
    std::shared_ptr<const Value> find (Shelf<Key, Value>& shelf, const Key& key, Build&& build);

    using LayoutKey = std::vector<int>;
    static LayoutKey keyOf (const ConvolutionLayout& layout);

    // FFTW frees its planner's tables with the last plan of the binary (see FftwPlanner), and a rebuild makes and
    // frees its plans one after another: without a plan that outlives them, every one of them would make the
    // tables anew, which costs several times the transform itself. The library keeps this one while it lives.
    const RealTransform keepsPlannerTables { 2 };

    mutable std::mutex indexLock;
    Shelf<Identity, Recorded> recordings;
    Shelf<std::pair<Identity, double>, std::vector<float>> rebuilt;
    Shelf<LayoutKey, ConvolutionPlans> layouts;
    Shelf<std::tuple<Identity, double, LayoutKey>, ResponsePartitions> cuts;

    std::atomic<int> decodedCount { 0 }, rebuiltCount { 0 }, plannedCount { 0 }, cutCount { 0 }, embeddedCount { 0 };
};
