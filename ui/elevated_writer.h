#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "elevated_outcome.h"
#include "writer_protocol.h"

class QProcess;

namespace torvane {

// Runs torvane-hosts-write through pkexec, which shows the desktop's own password dialog.
// The window does not wait for it: the outcome arrives later through a callback, on the
// window's thread, and the window takes no input meanwhile.
class ElevatedWriter : public QObject {
    Q_OBJECT

  public:
    using Done = std::function<void(const ElevatedOutcome& outcome)>;

    explicit ElevatedWriter(QObject* parent = nullptr);

    // `withoutWriter` is the outcome when pkexec or the writer cannot be started at all:
    // the window's own error, which says that root rights are needed.
    void Start(const WriterRequest& request, std::u16string withoutWriter, Done done);

    // Tests put stand-ins in place of pkexec and the writer.
    void SetPrograms(QString pkexec, QString writer);

  private:
    QString WriterPath() const;
    void Finish(QProcess* process, const ElevatedOutcome& outcome);

    QString pkexec_;
    QString writer_;
    Done done_;
    std::u16string withoutWriter_;
};

}  // namespace torvane
