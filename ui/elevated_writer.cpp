#include "elevated_writer.h"

#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

namespace torvane {

namespace {

std::string_view ViewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

ElevatedWriter::ElevatedWriter(QObject* parent)
    : QObject(parent), pkexec_(QStringLiteral("pkexec")) {}

void ElevatedWriter::SetPrograms(QString pkexec, QString writer) {
    pkexec_ = std::move(pkexec);
    writer_ = std::move(writer);
}

QString ElevatedWriter::WriterPath() const {
    if (!writer_.isEmpty()) {
        return writer_;
    }
    return QString::fromStdString(
        WriterProgramPath(QCoreApplication::applicationDirPath().toStdString()));
}

void ElevatedWriter::Start(const WriterRequest& request, std::u16string withoutWriter, Done done) {
    done_ = std::move(done);
    withoutWriter_ = std::move(withoutWriter);
    auto* process = new QProcess(this);
    const QString writer = WriterPath();
    if (writer.isEmpty()) {
        Finish(process, {ElevatedOutcome::Kind::Error, withoutWriter_});
        return;
    }
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            Finish(process, {ElevatedOutcome::Kind::Error, withoutWriter_});
        }
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
                const QByteArray answer = process->readAllStandardOutput();
                const QByteArray standardError = process->readAllStandardError();
                const std::optional<int> status = exitStatus == QProcess::NormalExit
                                                      ? std::optional<int>(exitCode)
                                                      : std::nullopt;
                Finish(process, OutcomeOfWriterRun(status, ViewOf(answer), ViewOf(standardError)));
            });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(pkexec_, {writer});
    const std::string bytes = EncodeRequest(request);
    process->write(bytes.data(), static_cast<qint64>(bytes.size()));
    process->closeWriteChannel();
}

// Called from the process's own signals, whose emitter still uses the process once the
// handlers return, and the outcome may open a modal box: both wait until the event loop is
// back, outside every QProcess function. deleteLater() is no such wait: Qt 6.8 runs a deletion
// posted outside any event loop (as in Qt Test's waits) in the first loop that starts, which
// would be that of the box.
void ElevatedWriter::Finish(QProcess* process, const ElevatedOutcome& outcome) {
    process->disconnect(this);
    QMetaObject::invokeMethod(
        this,
        [process, outcome, done = std::exchange(done_, nullptr)] {
            delete process;
            if (done) {
                done(outcome);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace torvane
