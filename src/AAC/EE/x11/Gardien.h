// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace AAC {
namespace EE {

// The program's side of orvane-gardien: a second process, started beside this one, that
// releases the X buttons this process holds when it ends without releasing them (SIGKILL, a
// crash), which no handler of ours can catch. It is told over a socket pair which buttons are
// held; the kernel closes our end however we end, and that is its signal. uinput needs none:
// the kernel releases a destroyed device's buttons.
//
// Used under the XTest backend's lock, by one thread at a time.
class Gardien {
public:
    Gardien() = default;
    // Closing our end lets it go with nothing held; it ends at once, and is waited for.
    ~Gardien();
    Gardien(const Gardien&) = delete;
    Gardien& operator=(const Gardien&) = delete;

    // Starts the guardian for that display (empty: DISPLAY). False, with one line on the
    // standard output, when its program is not found or cannot be started; the buttons are
    // then released only by the program's own ways out.
    bool demarre(const QByteArray& affichage);
    bool actif() const { return socket >= 0; }

    // X buttons 1..8. Told before the press reaches the server and after the release has:
    // in between, a release the server did not need does no harm.
    void appuie(unsigned int bouton);
    void relache(unsigned int bouton);

    // Where the guardian's program is: beside this one (the build tree), else where the
    // package installs it, relative to this program's folder. Empty when neither exists.
    static QString programme();

private:
    void dit();

    int socket = -1;
    pid_t pid = -1;
    unsigned char tenus = 0;
};

} // namespace EE
} // namespace AAC
