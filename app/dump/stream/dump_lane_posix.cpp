// The POSIX side of dump_lane.h: one thread that waits for a task, and a
// loop that waits for it to end. Tasks come one after the other, a fraction
// of a millisecond apart, and a wake-up through the system takes tens of
// microseconds here: so each side first watches for a while, giving way to
// any other thread that waits for a processor, and only then sleeps on a
// condition, telling the other side so. The thread holds every
// signal, so that the front end's handlers run on the thread that started
// the dump. Built everywhere but Windows.
#include "dump/stream/dump_lane.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

struct DumpLane {
    pthread_t thread;
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    // Written under the mutex; task is also watched without it.
    DumpLaneTask task;  // null once the task has returned
    void* context;
    bool stopping;
    bool laneAsleep;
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

// Watches lane->task until it is, or is not, null, as wantTask says;
// false when the watch ran out first.
bool WatchTask(const DumpLane* lane, bool wantTask)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned n = 1;; ++n) {
        const bool haveTask = __atomic_load_n(&lane->task, __ATOMIC_ACQUIRE) != nullptr;
        if (haveTask == wantTask)
            return true;
        if (n % 256 == 0 && NanosecondsSince(start) > WATCH_NANOSECONDS)
            return false;
        // Where the other side waits for a processor, this gives it one.
        sched_yield();
    }
}

void* RunDumpLane(void* argument)
{
    DumpLane* lane = static_cast<DumpLane*>(argument);
    for (;;) {
        WatchTask(lane, true);
        pthread_mutex_lock(&lane->mutex);
        while (!lane->task && !lane->stopping) {
            lane->laneAsleep = true;
            pthread_cond_wait(&lane->changed, &lane->mutex);
            lane->laneAsleep = false;
        }
        const DumpLaneTask task = lane->task;
        pthread_mutex_unlock(&lane->mutex);
        if (!task)
            break;
        task(lane->context);
        pthread_mutex_lock(&lane->mutex);
        __atomic_store_n(&lane->task, nullptr, __ATOMIC_RELEASE);
        if (lane->loopAsleep)
            pthread_cond_broadcast(&lane->changed);
        pthread_mutex_unlock(&lane->mutex);
    }
    return nullptr;
}

} // namespace

DumpLane* StartDumpLane()
{
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
        return nullptr;
    DumpLane* lane = static_cast<DumpLane*>(calloc(1, sizeof *lane));
    if (!lane)
        return nullptr;
    pthread_mutex_init(&lane->mutex, nullptr);
    pthread_cond_init(&lane->changed, nullptr);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&lane->thread, nullptr, RunDumpLane, lane) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        pthread_cond_destroy(&lane->changed);
        pthread_mutex_destroy(&lane->mutex);
        free(lane);
        return nullptr;
    }
    return lane;
}

void BeginDumpLaneTask(DumpLane* lane, DumpLaneTask task, void* context)
{
    pthread_mutex_lock(&lane->mutex);
    lane->context = context;
    __atomic_store_n(&lane->task, task, __ATOMIC_RELEASE);
    if (lane->laneAsleep)
        pthread_cond_broadcast(&lane->changed);
    pthread_mutex_unlock(&lane->mutex);
}

bool WaitForDumpLaneTask(DumpLane* lane)
{
    if (__atomic_load_n(&lane->task, __ATOMIC_ACQUIRE) == nullptr)
        return false;
    if (WatchTask(lane, false))
        return true;
    pthread_mutex_lock(&lane->mutex);
    while (lane->task) {
        lane->loopAsleep = true;
        pthread_cond_wait(&lane->changed, &lane->mutex);
        lane->loopAsleep = false;
    }
    pthread_mutex_unlock(&lane->mutex);
    return true;
}

void StopDumpLane(DumpLane* lane)
{
    if (!lane)
        return;
    pthread_mutex_lock(&lane->mutex);
    lane->stopping = true;
    pthread_cond_broadcast(&lane->changed);
    pthread_mutex_unlock(&lane->mutex);
    pthread_join(lane->thread, nullptr);
    pthread_cond_destroy(&lane->changed);
    pthread_mutex_destroy(&lane->mutex);
    free(lane);
}
