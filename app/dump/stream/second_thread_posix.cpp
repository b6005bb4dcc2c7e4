// The POSIX side of second_thread.h: one thread that waits for a task, and a
// loop that waits for it to end. Tasks come one after the other, a fraction
// of a millisecond apart, and a wake-up through the system takes tens of
// microseconds here: so each side first watches for a while, giving way to
// any other thread that waits for a processor, and only then sleeps on a
// condition, telling the other side so. The thread holds every
// signal, so that the front end's handlers run on the thread that started
// the dump. Built everywhere but Windows.
#include "dump/stream/second_thread.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

struct SecondThread {
    pthread_t handle;
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    // Written under the mutex; task is also watched without it.
    SecondThreadTask task;  // null once the task has returned
    void* context;
    bool stopping;
    bool threadAsleep;
    bool loopAsleep;
};

namespace {

// How long a side watches before it sleeps: a few times the gap between
// tasks of a dump that runs at full speed.
constexpr long WATCH_NANOSECONDS = 200 * 1000;

long NanosecondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

// Watches thread->task until it is, or is not, null, as wantTask says;
// false when the watch ran out first.
bool WatchTask(const SecondThread* thread, bool wantTask)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned n = 1;; ++n) {
        const bool haveTask = __atomic_load_n(&thread->task, __ATOMIC_ACQUIRE) != nullptr;
        if (haveTask == wantTask)
            return true;
        if (n % 256 == 0 && NanosecondsSince(start) > WATCH_NANOSECONDS)
            return false;
        // Where the other side waits for a processor, this gives it one.
        sched_yield();
    }
}

void* RunSecondThread(void* argument)
{
    SecondThread* thread = static_cast<SecondThread*>(argument);
    for (;;) {
        WatchTask(thread, true);
        pthread_mutex_lock(&thread->mutex);
        while (!thread->task && !thread->stopping) {
            thread->threadAsleep = true;
            pthread_cond_wait(&thread->changed, &thread->mutex);
            thread->threadAsleep = false;
        }
        const SecondThreadTask task = thread->task;
        pthread_mutex_unlock(&thread->mutex);
        if (!task)
            break;
        task(thread->context);
        pthread_mutex_lock(&thread->mutex);
        __atomic_store_n(&thread->task, nullptr, __ATOMIC_RELEASE);
        if (thread->loopAsleep)
            pthread_cond_broadcast(&thread->changed);
        pthread_mutex_unlock(&thread->mutex);
    }
    return nullptr;
}

} // namespace

SecondThread* StartSecondThread()
{
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
        return nullptr;
    SecondThread* thread = static_cast<SecondThread*>(calloc(1, sizeof *thread));
    if (!thread)
        return nullptr;
    pthread_mutex_init(&thread->mutex, nullptr);
    pthread_cond_init(&thread->changed, nullptr);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&thread->handle, nullptr, RunSecondThread, thread) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        pthread_cond_destroy(&thread->changed);
        pthread_mutex_destroy(&thread->mutex);
        free(thread);
        return nullptr;
    }
    return thread;
}

void BeginSecondThreadTask(SecondThread* thread, SecondThreadTask task, void* context)
{
    pthread_mutex_lock(&thread->mutex);
    thread->context = context;
    __atomic_store_n(&thread->task, task, __ATOMIC_RELEASE);
    if (thread->threadAsleep)
        pthread_cond_broadcast(&thread->changed);
    pthread_mutex_unlock(&thread->mutex);
}

bool WaitForSecondThreadTask(SecondThread* thread)
{
    if (__atomic_load_n(&thread->task, __ATOMIC_ACQUIRE) == nullptr)
        return false;
    if (WatchTask(thread, false))
        return true;
    pthread_mutex_lock(&thread->mutex);
    while (thread->task) {
        thread->loopAsleep = true;
        pthread_cond_wait(&thread->changed, &thread->mutex);
        thread->loopAsleep = false;
    }
    pthread_mutex_unlock(&thread->mutex);
    return true;
}

void StopSecondThread(SecondThread* thread)
{
    if (!thread)
        return;
    pthread_mutex_lock(&thread->mutex);
    thread->stopping = true;
    pthread_cond_broadcast(&thread->changed);
    pthread_mutex_unlock(&thread->mutex);
    pthread_join(thread->handle, nullptr);
    pthread_cond_destroy(&thread->changed);
    pthread_mutex_destroy(&thread->mutex);
    free(thread);
}
