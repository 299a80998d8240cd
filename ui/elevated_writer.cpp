#include "elevated_writer.h"

#include <optional>
#include <utility>

#include <QCoreApplication>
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

void ElevatedWriter::Finish(QProcess* process, const ElevatedOutcome& outcome) {
    process->disconnect(this);
    process->deleteLater();
    if (done_) {
        Done done = std::exchange(done_, nullptr);
        done(outcome);
    }
}

}  // namespace torvane
