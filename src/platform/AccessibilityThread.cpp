#include "platform/AccessibilityThread.h"

#include "model/Logger.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace quorva {
namespace {

// Whether the interface thread's main loop leaves the default GLib context
// alone, now and once the application object exists.
bool mainLoopLeavesDefaultContext()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
        return dispatcher && !dispatcher->inherits("QEventDispatcherGlib");
    }
    return !qEnvironmentVariableIsEmpty("QT_NO_GLIB");
}

gboolean runJob(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void dropJob(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

AccessibilityThread& AccessibilityThread::shared()
{
    // Never destroyed: the thread may sit in a call to a hung application when
    // the process ends, and nothing may wait for it then.
    static AccessibilityThread* thread = new AccessibilityThread;
    return *thread;
}

AccessibilityThread::AccessibilityThread()
{
    const bool wantDefault = mainLoopLeavesDefaultContext();
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    std::thread thread([&] {
        pthread_setname_np(pthread_self(), "quorva.a11y");
        GMainContext* context = nullptr;
        bool ownsDefault = false;
        if (wantDefault && g_main_context_acquire(g_main_context_default())) {
            context = g_main_context_ref(g_main_context_default());
            ownsDefault = true; // held for the life of the thread
        } else {
            context = g_main_context_new();
            g_main_context_acquire(context);
        }
        g_main_context_push_thread_default(context);
        {
            std::lock_guard lock(mutex);
            context_ = context;
            ownsDefault_ = ownsDefault;
            id_ = std::this_thread::get_id();
            started = true;
        }
        ready.notify_all();
        run();
    });
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return started; });
    lock.unlock();
    thread.detach();
    if (!ownsDefault_)
        Logger("Accessibility")
            .notice("the main loop runs the default GLib context: accessibility look-ups use a context of their own");
}

void AccessibilityThread::run()
{
    for (;;)
        g_main_context_iteration(context_, TRUE);
}

namespace {

void attachJob(GMainContext* context, std::function<void()> job, int priority)
{
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, runJob, new std::function<void()>(std::move(job)), dropJob);
    g_source_attach(source, context);
    g_source_unref(source);
}

} // namespace

void AccessibilityThread::post(std::function<void()> job)
{
    attachJob(context_, std::move(job), G_PRIORITY_DEFAULT);
}

void AccessibilityThread::postBehindSignals(std::function<void()> job)
{
    // libatspi processes the signals it received in an idle source of the
    // default idle priority: a job of the same priority, attached after it,
    // takes its turn after it; one of a higher priority keeps it waiting.
    attachJob(context_, std::move(job), G_PRIORITY_DEFAULT_IDLE);
}

bool AccessibilityThread::isCurrent() const
{
    return std::this_thread::get_id() == id_;
}

void keepMainLoopOffDefaultContext()
{
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

} // namespace quorva
