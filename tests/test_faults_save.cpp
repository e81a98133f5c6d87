// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-test: threads
// Saving a calibration where it cannot be written: "calibrage" read-only, or a regular file in
// the place of the directory. The wizard, driven as a user would, shows the failure text and
// still offers "Retour", and what was on the disk before is left exactly as it was.
// (A missing directory and a disk that fills up during the save are covered by test_wizard.)
// (Saves that must survive a power cut or a kill: test_saves.)

#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Webcam.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Orv::Tools::Fichiers;

const int attente = 60000;
const int largeur = 160;
const int hauteur = 120;

const char* const echec =
    "Le calibrage n'a pas pu être enregistré, consultez l'aide pour plus d'informations.\n";

// Three LEDs placed so that the display's half-turn maps the set onto itself; the display
// shows them four times larger.
bool diodes(int, cv::Mat& frame)
{
    frame = OrvTest::darkFrame(largeur, hauteur);
    OrvTest::drawLeds(frame, {{40, 30}, {80, 60}, {119, 89}}, 5, cv::Scalar(90, 120, 255));
    return true;
}
const QPoint surLAffichage[3] = {{160, 120}, {318, 238}, {476, 356}};

QByteArray contenu(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// While it lives, files cannot be created in "calibrage". Root ignores file modes, so as root
// the calling thread takes the file-system identity of an ordinary user meanwhile (that
// identity belongs to the thread alone, and the save runs in this thread).
class CalibrageEnLectureSeule {
public:
    explicit CalibrageEnLectureSeule(const QString& racine)
        : calibrage(QDir(racine).filePath(Fichiers::dossierCalibrage()))
    {
        ok = ::chmod(QFile::encodeName(racine).constData(), 0755) == 0 &&
             ::chmod(QFile::encodeName(calibrage).constData(), 0555) == 0;
        if (ok && ::geteuid() == 0) {
            ::setfsuid(65534);
            ok = ::setfsuid(static_cast<uid_t>(-1)) == 65534;
        }
        // The earlier file can still be read; only creating one is refused.
        const QByteArray essai = QFile::encodeName(calibrage + QStringLiteral("/.essai"));
        const int fd = ::open(essai.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(essai.constData());
            ok = false;
        }
        ok = ok && !QDir(calibrage).entryList(QDir::Files).isEmpty();
    }
    ~CalibrageEnLectureSeule()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
        ::chmod(QFile::encodeName(calibrage).constData(), 0755);
    }
    CalibrageEnLectureSeule(const CalibrageEnLectureSeule&) = delete;
    CalibrageEnLectureSeule& operator=(const CalibrageEnLectureSeule&) = delete;

    bool valide() const { return ok; }

private:
    QString calibrage;
    bool ok = false;
};

enum class Panne { LectureSeule, FichierALaPlace };

} // namespace

Q_DECLARE_METATYPE(Panne)

class TestFaultsSave : public QObject {
    Q_OBJECT

private slots:
    void saveWhereItCannotBeWritten_failureShownAndPreviousCalibrationIntact_data()
    {
        QTest::addColumn<int>("procedure");
        QTest::addColumn<Panne>("panne");
        QTest::newRow("colour, calibrage read-only") << 0 << Panne::LectureSeule;
        QTest::newRow("movement, calibrage read-only") << 1 << Panne::LectureSeule;
        QTest::newRow("colour, calibrage a regular file") << 0 << Panne::FichierALaPlace;
        QTest::newRow("movement, calibrage a regular file") << 1 << Panne::FichierALaPlace;
    }

    void saveWhereItCannotBeWritten_failureShownAndPreviousCalibrationIntact()
    {
        QFETCH(int, procedure);
        QFETCH(Panne, panne);
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        const QString chemin = procedure == 0 ? Fichiers::couleurs() : Fichiers::mouvement();
        // The calibration of an earlier session, longer than the new line would be.
        const QByteArray avant("1 2 3 4 5 6 7 8 9 10 11 12\n");
        QVERIFY(dir.write(chemin, avant));
        OrvTest::CameraScope scope([] { return new OrvTest::SyntheticCamera(diodes, 2); });

        UIKep window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* control = window.findChild<QPushButton*>(QStringLiteral("pushButton_Control"));
        auto* etape = window.findChild<QComboBox*>(QStringLiteral("comboBox_Etape"));
        auto* text = window.findChild<QTextBrowser*>(QStringLiteral("textBrowser_Control"));
        QVERIFY(control && etape && text);
        Kep::DisplayMarques* display =
            procedure == 0 ? static_cast<Kep::DisplayMarques*>(window.displayCouleurs)
                           : window.displayMouvement;

        etape->setCurrentIndex(procedure);
        QTest::mouseClick(control, Qt::LeftButton); // "Commencer"
        QTRY_VERIFY_WITH_TIMEOUT(!display->copieImage().isNull(), attente);
        QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
        QTest::mouseClick(control, Qt::LeftButton); // "Capture"
        QTRY_VERIFY_WITH_TIMEOUT(!window.webcam->isRunning(), attente);
        for (const QPoint& c : surLAffichage) {
            if (procedure == 0) {
                QTest::mousePress(display, Qt::LeftButton, {}, c - QPoint(30, 30));
                QTest::mouseMove(display, c + QPoint(30, 30));
                QTest::mouseRelease(display, Qt::LeftButton, {}, c + QPoint(30, 30));
            } else {
                QTest::mouseClick(display, Qt::LeftButton, {}, c);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled(), attente);
        if (procedure == 0) {
            QTest::mouseClick(control, Qt::LeftButton); // "Calcul"
            QTRY_COMPARE_WITH_TIMEOUT(control->text(), QStringLiteral("Enregistrer"), attente);
        }
        QCOMPARE(control->text(), QStringLiteral("Enregistrer"));

        if (panne == Panne::LectureSeule) {
            CalibrageEnLectureSeule lectureSeule(dir.path());
            QVERIFY2(lectureSeule.valide(), "could not make calibrage read-only");
            QTest::mouseClick(control, Qt::LeftButton); // "Enregistrer"
        } else {
            QVERIFY(QDir(Fichiers::dossierCalibrage()).removeRecursively());
            QVERIFY(dir.write(Fichiers::dossierCalibrage(), avant));
            QTest::mouseClick(control, Qt::LeftButton); // "Enregistrer"
        }

        QCOMPARE(text->toPlainText(), QString::fromUtf8(echec));
        QCOMPARE(control->text(), QStringLiteral("Retour"));
        QVERIFY(control->isEnabled());
        QVERIFY(etape->isEnabled());
        if (panne == Panne::LectureSeule) {
            QCOMPARE(contenu(chemin), avant);
            // Nothing half-written was left beside it.
            QCOMPARE(QDir(Fichiers::dossierCalibrage())
                         .entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{QFileInfo(chemin).fileName()});
        } else {
            QCOMPARE(contenu(Fichiers::dossierCalibrage()), avant);
        }
    }
};

ORVANE_TEST_MAIN(TestFaultsSave)
#include "test_faults_save.moc"
