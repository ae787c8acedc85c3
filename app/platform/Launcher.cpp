/*
 * Runs a program through QProcess, either waiting for its end or letting it go on alone. The
 * setters store path, arguments and callback, which run reads, so they are called before it. A
 * waited run reports through its return value, the status and the callback; an unwaited one
 * reports the program's end through the callback alone.
 */
#include "app/platform/Launcher.h"

#include "app/UserEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumivant::platform {

namespace unixos {

Error Launcher::set_program(const std::string& path) {
    // A true result is an error here: a refused path leaves the program set earlier in place.
    if (check_file_access(path, access_mode::read)) {
        return Error(error_code::not_found, std::string());
    }
    program_ = path;
    return {};
}

void Launcher::set_arguments(const std::vector<std::string>& arguments) { arguments_ = arguments; }

void Launcher::set_callback(LauncherCallback callback) { callback_ = std::move(callback); }

std::string Launcher::command_line() const {
    // For /bin/sh with -c and ls this gives /bin/sh "-c" "ls". Quotes inside an argument are not
    // escaped, so the line is for reading, not for running.
    std::string line = program_;
    for (const std::string& argument : arguments_) {
        line += " \"" + argument + "\"";
    }
    return line;
}

Error Launcher::run(bool wait) {
    QStringList arguments;
    for (const std::string& argument : arguments_) {
        arguments.append(QString::fromStdString(argument));
    }
    // The process object outlives this launcher when the run does not wait: it deletes itself
    // once the program has ended.
    auto* process = new QProcess();
    process->setProgram(QString::fromStdString(program_));
    process->setArguments(arguments);
    process->setProcessEnvironment(userEnvironment()); // a program of the person's, not the driver's settings
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(-1)) {
        delete process;
        if (callback_) {
            callback_(-1, -1);
        }
        return Error(error_code::process_start_failed, "CreateProcess failed for " + command_line());
    }
    // Taken now because QProcess gives 0 as the id once the program has ended.
    const int processId = static_cast<int>(process->processId());

    if (!wait) {
        // The callback is copied into the lambda, since this launcher may be gone by then; for the
        // same reason status_ is left alone here.
        QObject::connect(process, &QProcess::finished, process,
                         [process, processId, callback = callback_](int exitCode, QProcess::ExitStatus exitStatus) {
                             process->deleteLater();
                             if (callback) {
                                 callback(processId, exitStatus == QProcess::NormalExit ? exitCode : -1);
                             }
                         });
        return {};
    }

    process->waitForFinished(-1);
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    status_ = crashed ? -1 : process->exitCode();
    delete process;
    if (callback_) {
        callback_(processId, status_);
    }
    // An exit code of 3 reaches status_ and the callback as 3 and is still returned as an error.
    if (crashed || status_ != 0) {
        return Error(error_code::process_start_failed,
                     crashed ? "Process crashed: " + command_line()
                             : "Process exited with code " + std::to_string(status_) + ": " + command_line());
    }
    return {};
}

} // namespace unixos

Launcher::Launcher() : impl_(std::make_unique<impl::Launcher>()) {}
Launcher::~Launcher() = default;

Error Launcher::set_program(const std::string& path) { return impl_->set_program(path); }
void Launcher::set_arguments(const std::vector<std::string>& arguments) { impl_->set_arguments(arguments); }
Error Launcher::run(bool wait) { return impl_->run(wait); }
void Launcher::set_callback(LauncherCallback callback) { impl_->set_callback(std::move(callback)); }
int Launcher::status() const { return impl_->status(); }

} // namespace lumivant::platform
