// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in French: the catalogue found, loaded and used by Qt's widgets on a real X
// server, whatever the session's locale.

#include "Orv/Traduction.h"
#include "support/TestMain.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace {

// A menu entry as it reads, without its mnemonic mark and its shortcut.
QString lu(const QString& texte)
{
    QString t = texte.section(QLatin1Char('\t'), 0, 0);
    t.remove(QLatin1Char('&'));
    return t;
}

QStringList entrees(QMenu* menu)
{
    QStringList l;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            l << lu(a->text());
    return l;
}

} // namespace

class TestTraduction : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before the catalogue: Qt's texts are its English ones, so what follows shows the
        // catalogue at work and not a French system.
        QDialogButtonBox avant(QDialogButtonBox::Cancel);
        QCOMPARE(lu(avant.button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Cancel"));
        QVERIFY2(Orv::installeTraductionQt(),
                 "qtbase_fr.qm not found in Qt's translations folder (qt6-translations-l10n)");
    }

    void boutonsDesDialogues_data()
    {
        QTest::addColumn<int>("bouton");
        QTest::addColumn<QString>("texte");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Annuler");
        QTest::newRow("Close") << int(QDialogButtonBox::Close) << QStringLiteral("Fermer");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Oui");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Non");
    }

    void boutonsDesDialogues()
    {
        QFETCH(int, bouton);
        QFETCH(QString, texte);
        const auto b = static_cast<QDialogButtonBox::StandardButton>(bouton);
        QDialogButtonBox boite(b);
        QCOMPARE(lu(boite.button(b)->text()), texte);
    }

    // The context menu of the wizard's text fields.
    void menuDUnChampDeTexte()
    {
        QLineEdit champ(QStringLiteral("25"));
        champ.show();
        QVERIFY(QTest::qWaitForWindowExposed(&champ));
        const std::unique_ptr<QMenu> menu(champ.createStandardContextMenu());
        const QStringList l = entrees(menu.get());
        for (const char* attendu : {"Copier", "Coller", "Couper", "Tout sélectionner"})
            QVERIFY2(
                l.contains(QString::fromUtf8(attendu)),
                qPrintable(QStringLiteral("%1 missing from %2")
                               .arg(QString::fromUtf8(attendu), l.join(QStringLiteral(", ")))));
        QVERIFY(!l.contains(QStringLiteral("Copy")));
    }
};

// Any locale the session may have: the program's texts are French, so Qt's must be as well.
int main(int argc, char** argv)
{
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qputenv("LANGUAGE", "en");
    const auto x = OrvTest::demarreSessionX(false);
    if (!x)
        return 1;
    const int rc = ORVANE_TEST_EXEC(TestTraduction);
    OrvTest::setSession(nullptr);
    return rc;
}

#include "test_traduction.moc"
