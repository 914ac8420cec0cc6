// Which of the host's control input ports moved since the plug-in last looked.
#pragma once

#include "PortLayout.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

/** The host owns its control ports' values; the plug-in takes a value when the port moves, not at every block.
    That way a restored state is not overwritten by ports still holding the values from before it (a session saved
    before the plug-in had them, a host that restores no port values): resynchronise() notes what the ports held
    when the state was restored, and at the next block a port still holding that is taken as seen, while one the
    host has moved since is taken as a move. A port the audio thread has looked at is noted as it last saw it, so
    that a restore running beside run() reads no port the host may be writing for that block. Audio thread, except
    where said. */
class ControlPortFollower
{
public:
    ControlPortFollower();

    void connect (uint32_t portIndex, const float* data) noexcept;

    /** Calls changed (portIndex, value) for every connected control input port whose value differs from the one
        last seen there, and for every port on the first call; values that are not finite are skipped. After
        resynchronise(), calls noted (portIndex, value) for every port instead, once, and records the values. */
    template <typename Changed, typename Noted>
    void follow (Changed&& changed, Noted&& noted)
    {
        // Odd while the ports are being looked at, so that a restore notes none of them half taken.
        sequence.fetch_add (1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        const auto resynchronising = resynchronisePending.exchange (false, std::memory_order_acquire);

        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        {
            if (ports[i] == nullptr || ! PortLayout::isStateControl (PortLayout::ports[i].role))
                continue;

            const auto value = *ports[i];
            if (! isUsable (value))
                continue;

            const auto atRestore = valueAtRestore[i].load (std::memory_order_relaxed);

            if (resynchronising && (std::isnan (atRestore) || atRestore == value))
            {
                note (i, value);
                noted (i, value);
            }
            else if (resynchronising || ! seen[i].load (std::memory_order_relaxed)
                     || value != lastSeen[i].load (std::memory_order_relaxed))
            {
                note (i, value);
                changed (i, value);
            }
        }

        sequence.fetch_add (1, std::memory_order_release);
    }

    /** Calls moved (portIndex, value) for every port that the next follow() would pass on as changed. For a
        host that saves before the next block: the state it gets must hold what that block would take. Any
        thread; the values are the host's, as it last wrote them. */
    template <typename Moved>
    void forEachMoveNotYetTaken (Moved&& moved) const
    {
        const auto resynchronising = resynchronisePending.load (std::memory_order_acquire);

        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        {
            if (ports[i] == nullptr || ! PortLayout::isStateControl (PortLayout::ports[i].role))
                continue;

            const auto value = *ports[i];
            const auto atRestore = valueAtRestore[i].load (std::memory_order_relaxed);
            const auto movedSinceRestore = ! std::isnan (atRestore) && atRestore != value;
            if (isUsable (value) && (resynchronising ? movedSinceRestore
                                                     : ! seen[i].load() || value != lastSeen[i].load()))
                moved (i, value);
        }
    }

    /** Notes what the ports held, for the next follow(): as follow() last saw them, or, for a port it has never
        looked at (before the first block), as the port holds it now. The thread of an LV2 host's state restore,
        which may run beside the audio thread's follow(). */
    void resynchronise() noexcept
    {
        // Between two follow() calls, never within one: a port it is taking, or whose restored value it is asking
        // the host to show, is noted only once that is done. The audio thread never waits; this thread may.
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if (before % 2 == 0)
            {
                for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
                {
                    auto value = std::numeric_limits<float>::quiet_NaN();
                    if (seen[i].load (std::memory_order_relaxed))
                        value = lastSeen[i].load (std::memory_order_relaxed);
                    else if (ports[i] != nullptr)
                        value = *ports[i];
                    // A port not connected yet (NaN) counts as unmoved: the restore holds.
                    valueAtRestore[i].store (value, std::memory_order_relaxed);
                }
                std::atomic_thread_fence (std::memory_order_acquire);
                if (sequence.load (std::memory_order_relaxed) == before)
                    break;
            }
            std::this_thread::yield();
        }
        resynchronisePending.store (true, std::memory_order_release);
    }

    /** The host has agreed to set the port to this value: the blocks after it show it there, which is no move of
        the host's. Audio thread, from within follow()'s callbacks. */
    void expect (uint32_t portIndex, float value) noexcept
    {
        if (portIndex < PortLayout::numPorts)
            note (portIndex, value);
    }

    /** The value the port held when follow() last looked, or nothing before the first look; any thread. */
    std::optional<float> getLastSeen (uint32_t portIndex) const noexcept
    {
        if (portIndex >= PortLayout::numPorts || ! seen[portIndex].load (std::memory_order_acquire))
            return std::nullopt;
        return lastSeen[portIndex].load (std::memory_order_relaxed);
    }

private:
    static bool isUsable (float value) noexcept { return std::isfinite (value); }

    void note (uint32_t portIndex, float value) noexcept
    {
        lastSeen[portIndex].store (value, std::memory_order_relaxed);
        seen[portIndex].store (true, std::memory_order_release);
    }

    std::array<const float*, PortLayout::numPorts> ports {};
    std::array<std::atomic<float>, PortLayout::numPorts> valueAtRestore {};
    // Written by the audio thread, read by an editor on the host's UI thread.
    std::array<std::atomic<float>, PortLayout::numPorts> lastSeen {};
    std::array<std::atomic<bool>, PortLayout::numPorts> seen {};
    std::atomic<bool> resynchronisePending { false };
    std::atomic<uint32_t> sequence { 0 }; // how many times follow() began and ended
};
