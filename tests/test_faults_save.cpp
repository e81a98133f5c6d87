// orvane-test: threads
// Saving a calibration where it cannot be written: "calibrage" read-only, or a regular file in
// the place of the directory. The wizard, driven as a user would, shows the failure text and
// still offers "Retour", and what was on the disk before is left exactly as it was.
// (A missing directory and a disk that fills up during the save are covered by test_wizard.)
// Saves that must survive: the folder is synced after the rename, as the system calls of a
// real save show (strace), and what a save killed before its rename leaves is removed at the
// next save, and nothing else.

#include "support/SyntheticCamera.h"
#include "support/TestMain.h"

#include "Kep/DisplayCouleurs.h"
#include "Kep/DisplayMouvement.h"
#include "Kep/Webcam.h"
#include "Orv/Sauvegarde.h"
#include "Orv/Tools.h"
#include "UI/UIKep.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <csignal>
#include <fcntl.h>
#include <memory>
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

// Where uneSauvegarde() saves when another run of this program is told so: a folder that holds
// calibrage/.
const char* const dossierSurveille = "ORVANE_TEST_DOSSIER_SAUVEGARDE";

// This program run again under strace, with only uneSauvegarde(), saving into `dossier`.
// Returns strace's log; `ok` says whether the run ended as `attendu` says.
QStringList sousStrace(const QString& dossier, const QStringList& options, bool tue, bool* ok)
{
    QTemporaryDir journal;
    const QString log = journal.filePath(QStringLiteral("strace.log"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(dossierSurveille), dossier);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(
        QStringLiteral("strace"),
        QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log} +
            options +
            QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("uneSauvegarde")});
    const bool fini = p.waitForFinished(attente);
    // Killed by the injected signal, strace itself ends with the signal's code.
    *ok = fini && (tue ? p.exitCode() == 128 + SIGKILL || p.exitStatus() == QProcess::CrashExit
                       : p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
    if (!*ok)
        qWarning("strace: %s %d %s", fini ? "ended" : "did not end", p.exitCode(),
                 p.readAllStandardOutput().constData());
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).split('\n')
                                       : QStringList();
}

} // namespace

Q_DECLARE_METATYPE(Panne)

class TestFaultsSave : public QObject {
    Q_OBJECT

private slots:
    // Two saves of the movement calibration, the second over the first, as the wizard makes
    // them. Also what the runs under strace below do, in the folder they name.
    void uneSauvegarde()
    {
        std::unique_ptr<OrvTest::CalibrationDir> temporaire;
        const QString dossier = qEnvironmentVariable(dossierSurveille);
        if (dossier.isEmpty()) {
            temporaire = std::make_unique<OrvTest::CalibrationDir>();
            QVERIFY(temporaire->isValid());
        } else {
            Fichiers::setRacine(dossier);
        }
        UIKep window;
        QVERIFY(window.sauvegarde2());
        QVERIFY(window.sauvegarde2());
        Fichiers::setRacine(QString());
        if (dossier.isEmpty()) {
            QCOMPARE(contenu(Fichiers::mouvement()), QByteArray("0 0 0 0 0 0\n"));
            QCOMPARE(QDir(Fichiers::dossierCalibrage()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("calibrageMouvement.orv")});
        }
    }

    // The data is synced before the new file takes the name (the save file's part), and the
    // folder after, so that the name is on the disk too: the order of the real system calls.
    void savedThenTheFolderIsSynced()
    {
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        bool ok = false;
        const QStringList log = sousStrace(
            dir.path(),
            {QStringLiteral("-e"),
             QStringLiteral("trace=openat,linkat,rename,renameat,renameat2,fsync,fdatasync")},
            false, &ok);
        QVERIFY(ok);
        QCOMPARE(contenu(dir.path() + QStringLiteral("/calibrage/calibrageMouvement.orv")),
                 QByteArray("0 0 0 0 0 0\n"));

        // The second save: the line that gives the file its name, the syncs around it.
        static const QRegularExpression renomme(
            QStringLiteral("(?:rename|renameat2?)\\(.*\"([^\"]*/calibrageMouvement\\.orv\\.[^\"/"
                           "]*)\".*\"[^\"]*calibrageMouvement\\.orv\"[^)]*\\)\\s+= 0"));
        static const QRegularExpression dossierOuvert(QStringLiteral(
            "openat\\(AT_FDCWD, \"([^\"]*)\", [^)]*O_DIRECTORY[^)]*\\)\\s+= (\\d+)"));
        static const QRegularExpression synchro(
            QStringLiteral("\\b(fsync|fdatasync)\\((\\d+)\\)\\s+= 0"));
        int rename = -1;
        QString temporaire;
        for (int i = 0; i < log.size(); ++i) {
            const auto m = renomme.match(log[i]);
            if (m.hasMatch()) {
                rename = i;
                temporaire = m.captured(1);
            }
        }
        QVERIFY2(rename >= 0, qPrintable(log.join('\n')));
        bool donneesAvant = false;
        for (int i = 0; i < rename; ++i)
            donneesAvant = donneesAvant || synchro.match(log[i]).hasMatch();
        QVERIFY2(donneesAvant, "no sync of the data before the rename");
        QString fdDossier;
        bool dossierApres = false;
        for (int i = rename + 1; i < log.size() && !dossierApres; ++i) {
            const auto o = dossierOuvert.match(log[i]);
            if (o.hasMatch() && QDir(o.captured(1)).canonicalPath() ==
                                    QDir(dir.path() + QStringLiteral("/calibrage")).canonicalPath())
                fdDossier = o.captured(2);
            const auto f = synchro.match(log[i]);
            dossierApres = !fdDossier.isEmpty() && f.hasMatch() && f.captured(2) == fdDossier;
        }
        QVERIFY2(dossierApres, qPrintable(log.mid(rename).join('\n')));

        // The temporary name the save file really uses is one the next save removes.
        QVERIFY(!temporaire.isEmpty());
        QCOMPARE(Orv::Sauvegarde::effaceRestes(QFileInfo(temporaire).path() +
                                               QStringLiteral("/calibrageMouvement.orv")),
                 0);
        QVERIFY(dir.write(QStringLiteral("calibrage/") + QFileInfo(temporaire).fileName(), "1"));
        QCOMPARE(Orv::Sauvegarde::effaceRestes(Fichiers::mouvement()), 1);
        QVERIFY(!QFile::exists(QStringLiteral("calibrage/") + QFileInfo(temporaire).fileName()));
    }

    // A save killed between writing its temporary file and the rename (strace kills it as it
    // calls rename) leaves that file; the next save, of either calibration, removes it and
    // such leftovers of the other calibration, and leaves every other file alone.
    void leftoversOfAKilledSaveGoAtTheNextSave_data()
    {
        QTest::addColumn<int>("procedure");
        QTest::newRow("next save: colours") << 0;
        QTest::newRow("next save: movement") << 1;
    }

    void leftoversOfAKilledSaveGoAtTheNextSave()
    {
        QFETCH(int, procedure);
        OrvTest::CalibrationDir dir;
        QVERIFY(dir.isValid());
        bool ok = false;
        sousStrace(dir.path(),
                   {QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2"),
                    QStringLiteral("-e"),
                    QStringLiteral("inject=rename,renameat,renameat2:signal=KILL")},
                   true, &ok);
        QVERIFY(ok);
        QDir calibrage(Fichiers::dossierCalibrage());
        const QStringList restes = calibrage.entryList({QStringLiteral("calibrageMouvement.orv.*")},
                                                       QDir::Files | QDir::Hidden);
        QCOMPARE(restes.size(), 1);
        // The first save had finished; the second one's line is whole in its temporary file.
        QCOMPARE(contenu(Fichiers::mouvement()), QByteArray("0 0 0 0 0 0\n"));
        QCOMPARE(contenu(calibrage.filePath(restes[0])), QByteArray("0 0 0 0 0 0\n"));

        // Beside it, a leftover of the other calibration and files that are not leftovers.
        const QStringList autres{QStringLiteral("calibrageMouvement.orv.bak"),
                                 QStringLiteral("calibrageMouvement.orv.abc"),
                                 QStringLiteral("calibrageMouvement.orv.Ab-12x"),
                                 QStringLiteral("calibrageCouleurs.orv.1234567"),
                                 QStringLiteral("notes.txt")};
        for (const QString& nom : autres)
            QVERIFY(dir.write(QStringLiteral("calibrage/") + nom, "garder\n"));
        QVERIFY(dir.write(QStringLiteral("calibrage/calibrageCouleurs.orv.Qx7pZ2"), "200 2"));

        UIKep window;
        QVERIFY(procedure == 0 ? window.sauvegarde1() : window.sauvegarde2());
        QStringList attendus = autres;
        attendus << QStringLiteral("calibrageMouvement.orv");
        if (procedure == 0)
            attendus << QStringLiteral("calibrageCouleurs.orv");
        attendus.sort();
        QCOMPARE(calibrage.entryList(QDir::Files | QDir::Hidden, QDir::Name), attendus);
        for (const QString& nom : autres)
            QCOMPARE(contenu(calibrage.filePath(nom)), QByteArray("garder\n"));
    }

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
