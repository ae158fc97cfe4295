#pragma once
// The keyboard's lock indicators (Kana, Caps Lock, Num Lock, Scroll Lock) from the X server's XKB
// indicator state. Reads on its own connection and tells of changes through indicatorsChanged(); an
// indicator the server does not name (or no X server at all) reads as unknown.
//
// User-interface thread only: the connection's events are read through a socket notifier on the Qt event
// loop.

#include <QObject>
#include <array>
#include <memory>

namespace kodeon {

class XkbIndicators : public QObject {
    Q_OBJECT
public:
    enum Indicator { Kana, Caps, Num, Scroll, IndicatorCount };
    enum class State { Unknown, Off, On };

    explicit XkbIndicators(QObject* parent = nullptr);
    ~XkbIndicators() override;

    State state(Indicator which) const { return states[which]; }
    // Reads the server's state again.
    void refresh();

signals:
    void indicatorsChanged();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    std::array<State, IndicatorCount> states{};
};

} // namespace kodeon
