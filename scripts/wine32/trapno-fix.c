/* A preloaded library for 32-bit Wine under qemu-i386 user-mode emulation,
 * used by scripts/test-wine32. qemu-user leaves trapno at -1 in the signal
 * context of every synchronous signal, but Wine's i386 signal handlers tell
 * from trapno what a fault was (14: a page fault), so a handled access
 * violation (IsBadStringPtrA on an unreadable pointer) became a crash.
 * This wraps the handlers Wine installs for the fault signals and, only when
 * trapno is not a valid trap number, sets it from the signal and si_code as
 * the kernel would. The wrapper calls nothing in libc and touches no
 * thread-local data: it runs before Wine has restored its own %gs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stddef.h>
#include <ucontext.h>

enum { SIGNAL_COUNT = 65 };

typedef void (*signal_handler)(int, siginfo_t *, void *);
typedef int (*sigaction_function)(int, const struct sigaction *, struct sigaction *);

static signal_handler wrapped_handler[SIGNAL_COUNT];
static sigaction_function real_sigaction;

static int is_fault_signal(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGTRAP || sig == SIGFPE;
}

/* The x86 trap number the kernel reports for this signal. */
static int trap_number(int sig, const siginfo_t *info)
{
    switch (sig) {
    case SIGSEGV: /* page fault, or general protection */
        return info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR ? 14 : 13;
    case SIGBUS: /* alignment check, or a page beyond the end of a file */
        return info->si_code == BUS_ADRALN ? 17 : 14;
    case SIGILL: /* invalid opcode */
        return 6;
    case SIGTRAP: /* int3, or single step */
        return info->si_code == SI_KERNEL ? 3 : 1;
    case SIGFPE: /* divide error, or x87 fault */
        return info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF ? 0 : 16;
    }
    return 13;
}

__attribute__((optimize("no-stack-protector")))
static void set_trapno_and_call(int sig, siginfo_t *info, void *context)
{
    greg_t *trapno = &((ucontext_t *)context)->uc_mcontext.gregs[REG_TRAPNO];
    if (*trapno < 0 || *trapno > 31)
        *trapno = trap_number(sig, info);
    if (wrapped_handler[sig])
        wrapped_handler[sig](sig, info, context);
}

int sigaction(int sig, const struct sigaction *act, struct sigaction *old)
{
    if (!real_sigaction)
        real_sigaction = (sigaction_function)dlsym(RTLD_NEXT, "sigaction");
    int in_range = sig > 0 && sig < SIGNAL_COUNT;
    if (in_range && is_fault_signal(sig) && act && (act->sa_flags & SA_SIGINFO) &&
        act->sa_sigaction != set_trapno_and_call) {
        struct sigaction wrapped = *act;
        signal_handler previous = wrapped_handler[sig];
        wrapped_handler[sig] = act->sa_sigaction;
        wrapped.sa_sigaction = set_trapno_and_call;
        int result = real_sigaction(sig, &wrapped, old);
        if (old && (old->sa_flags & SA_SIGINFO) && old->sa_sigaction == set_trapno_and_call)
            old->sa_sigaction = previous;
        return result;
    }
    int result = real_sigaction(sig, act, old);
    /* Callers see the handler they installed, never the wrapper. */
    if (result == 0 && old && in_range && (old->sa_flags & SA_SIGINFO) &&
        old->sa_sigaction == set_trapno_and_call)
        old->sa_sigaction = wrapped_handler[sig];
    return result;
}
