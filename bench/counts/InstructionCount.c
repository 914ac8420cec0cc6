/* A TCG plug-in for QEMU's user mode that counts the guest instructions a program executes, exactly: every
 * translated block adds its instruction count to its thread's own counter each time it runs, and the counters'
 * sum is written when the program ends. Threads have counters of their own, since QEMU's inline additions to one
 * shared counter are not atomic and would lose counts between threads.
 *
 *   qemu-aarch64 -plugin libinstructioncount.so,output=FILE program ...
 *
 * FILE receives the count as a decimal number and a newline (without output=, QEMU's log, on standard error).
 * A block counts whole when it starts: a guest instruction that faults midway through a block would count the rest
 * too, and the programs counted fault nowhere. bench/counts/count_instructions.py checks the count on programs
 * of known length. */
#include <qemu-plugin.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* User mode gives every guest thread a vCPU index of its own, from 0 up. The programs counted start a handful of
 * threads; an index past the table counts into the shared overflow, atomically. */
enum { maxThreads = 1024 };

struct ThreadCount
{
    uint64_t instructions;
    char padding[64 - sizeof (uint64_t)]; /* a cache line each: the threads write theirs often */
};

static struct ThreadCount counts[maxThreads];
static uint64_t overflowCount;
static const char* outputPath;

static void blockExecuted (unsigned int vcpuIndex, void* instructionsInBlock)
{
    const uint64_t instructions = (uint64_t) (uintptr_t) instructionsInBlock;

    if (vcpuIndex < maxThreads)
        counts[vcpuIndex].instructions += instructions;
    else
        __atomic_fetch_add (&overflowCount, instructions, __ATOMIC_RELAXED);
}

static void blockTranslated (qemu_plugin_id_t id, struct qemu_plugin_tb* block)
{
    (void) id;
    const size_t instructions = qemu_plugin_tb_n_insns (block);
    qemu_plugin_register_vcpu_tb_exec_cb (block, blockExecuted, QEMU_PLUGIN_CB_NO_REGS,
                                          (void*) (uintptr_t) instructions);
}

static void programEnded (qemu_plugin_id_t id, void* unused)
{
    (void) id;
    (void) unused;
    uint64_t total = __atomic_load_n (&overflowCount, __ATOMIC_RELAXED);
    for (int i = 0; i < maxThreads; ++i)
        total += counts[i].instructions;

    char line[32];
    snprintf (line, sizeof line, "%" PRIu64 "\n", total);

    FILE* file = outputPath != NULL ? fopen (outputPath, "w") : NULL;
    if (file != NULL)
    {
        fputs (line, file);
        fclose (file);
    }
    else
    {
        qemu_plugin_outs (line);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install (qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    if (info->system_emulation)
    {
        fprintf (stderr, "instruction count: for QEMU's user mode only\n");
        return -1;
    }

    for (int i = 0; i < argc; ++i)
    {
        if (strncmp (argv[i], "output=", 7) == 0)
        {
            outputPath = argv[i] + 7;
        }
        else
        {
            fprintf (stderr, "instruction count: unknown argument '%s' (output=FILE is the only one)\n", argv[i]);
            return -1;
        }
    }

    qemu_plugin_register_vcpu_tb_trans_cb (id, blockTranslated);
    qemu_plugin_register_atexit_cb (id, programEnded, NULL);
    return 0;
}
