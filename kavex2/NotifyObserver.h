#pragma once

#include <QObject>
#include <QString>

namespace kavex2 {

// Observes the command notifications: D-Bus signals com.kavex.notify.Post on the session bus,
// one string argument "com.kavex.position.N".
class NotifyObserver : public QObject {
    Q_OBJECT

public:
    static constexpr int commandCount = 22;

    explicit NotifyObserver(bool verbose, QObject* parent = nullptr);

    // False with errorString() set when there is no session bus or it refuses the match rules.
    // On true the bus has taken every rule, so a post from now on arrives.
    bool subscribe();
    QString errorString() const { return error_; }

    // The tag of a notification name, or -1 when the name is not one of ours.
    static int tagOf(const QString& name);

signals:
    void command(int tag);

private slots:
    void post(const QString& name);

private:
    bool verbose_;
    QString error_;
};

}  // namespace kavex2
