#include "cclirun.h"
#include "ccsv.h"
#include "ccsvparser.h"
#include "cfingerprint.h"
#include "cfulldisk.h"
#include "clinelog.h"
#include "crecordentry.h"
#include "crecordlocation.h"
#include "crecordspool.h"
#include "crecordstore.h"
#include "csampleimages.h"
#include "cserialport.h"
#include "csimulator.h"
#include "cstringtable.h"
#include "ctestfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using EFault = CSimDevice::EFault;

namespace
{
// Whether this process reads a file that nobody may read (root, or a capability that bypasses
// permissions): the permission check of a port can then be seen only as another user.
bool BypassesPermissions(const CTestFolder& folder)
{
    folder.WriteFile("closed", "x");
    QFile file(folder.FilePath("closed"));
    file.setPermissions({});
    return file.open(QIODevice::ReadOnly);
}
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    // The adapter is pulled out while write block nBlock is on its way.
    void HangUpWhileWriting(int nBlock);
    // Runs zint9 with the arguments; the simulator's port stands for "SIM".
    int Run(QStringList arguments)
    {
        arguments.replaceInStrings(QStringLiteral("SIM"), m_pSim->SlavePath());
        if (!arguments.contains("--backup-dir"))
        {
            // Right after the command, so that it never stands as the value of a last option.
            const qsizetype nAt = qMin(qsizetype(1), arguments.size());
            arguments.insert(nAt, m_pFolder->FilePath("backups"));
            arguments.insert(nAt, "--backup-dir");
        }
        return CCliRun::Run(arguments, m_pFolder->Path(), m_strOut, m_strErr);
    }
    CParamZT01 DeviceImage()
    {
        return m_pSim->WithDevice([](CSimDevice& device) { return device.Image(); });
    }
    QStringList Backups() const { return QDir(m_pFolder->FilePath("backups")).entryList(QDir::Files); }

    std::unique_ptr<CSimulator> m_pSim;
    std::unique_ptr<CTestFolder> m_pFolder;
    QString m_strOut;
    QString m_strErr;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup() { m_pSim.reset(); }
    void usageErrors_data();
    void usageErrors();
    void help();
    void ports();
    void readText();
    void readJsonAndOut();
    void show();
    void setValues();
    void setSensorByName();
    void refusedValues_data();
    void refusedValues();
    void failedVerify();
    void noVerify();
    void changedOnly_data();
    void changedOnly();
    void deviceFailures_data();
    void deviceFailures();
    void portFailures_data();
    void portFailures();
    void trafficLog();
    void cloneOntoAnotherDevice();
    void demoMode();
    void fileFaults_data();
    void fileFaults();
    void trafficLogFaults_data();
    void trafficLogFaults();
    void recordAndRestore();
    void tornWriteAndTheWayBack();
    void wayBackAsPasted_data();
    void wayBackAsPasted();
    void refusedHalfWay();
    void tornSensorTable();
    void hostileRecordText();
    void csvReadBack();
    void longHistory_data();
    void longHistory();
    void historyAnswers();
    void historyTakesTheSpool();
    void reportColumns();
    void unusableImageFile_data();
    void unusableImageFile();
};

void TestCli::init()
{
    m_pFolder = std::make_unique<CTestFolder>();
    // A record of each test's own: what one test's torn writes taught it never refuses another's.
    qputenv("ZINT9_RECORD", ("sqlite:" + m_pFolder->FilePath("record.sqlite")).toUtf8());
    m_pSim = std::make_unique<CSimulator>(); // a fresh device for every test
    QVERIFY(m_pSim->Start());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "Использование";
    QTest::newRow("unknown command") << QStringList{"format", "--demo"} << "неизвестная команда";
    QTest::newRow("unknown option") << QStringList{"read", "--colour"} << "неизвестный параметр --colour";
    QTest::newRow("no port") << QStringList{"read"} << "нужен --port";
    QTest::newRow("option without value") << QStringList{"set", "--port"} << "нужно значение";
    QTest::newRow("not a number") << QStringList{"set", "--demo", "--low", "abc"} << "Please enter a number.";
    QTest::newRow("nan") << QStringList{"set", "--demo", "--high", "nan"} << "Please enter a number.";
    // No field filter stands before an argument: a decimal comma must not cut the number short.
    QTest::newRow("decimal comma") << QStringList{"set", "--demo", "--filter", "5,5"}
                                   << "«5,5»: Please enter";
    QTest::newRow("decimal comma in a batch")
        << QStringList{"set", "--port", "a", "--port", "b", "--filter", "5,5"} << "«5,5»: Please enter";
    QTest::newRow("one DAC value") << QStringList{"set", "--demo", "--dac-low", "4"} << "задаются вместе";
    QTest::newRow("cold junction word")
        << QStringList{"set", "--demo", "--cold-junction", "yes"} << "on или off";
    QTest::newRow("unknown sensor") << QStringList{"set", "--demo", "--sensor", "Pt 1000"} << "нет датчика";
    QTest::newRow("write without a file") << QStringList{"write", "--demo"} << "нужен --in";
    QTest::newRow("show without a file") << QStringList{"show"} << "один файл";
    QTest::newRow("read on a station")
        << QStringList{"read", "--port", "SIM", "--repeat"} << "только для set и write";
    QTest::newRow("empty port in a list") << QStringList{"set", "--ports", "a,,b"} << "пустое имя порта";
    QTest::newRow("demonstration batch")
        << QStringList{"set", "--demo", "--ports", "a,b"} << "--demo работает с одним прибором";
    // A value taken whole or refused, never half read.
    QTest::newRow("a record with a mistyped scheme")
        << QStringList{"history", "--record", "postgresq://station@db.plant/zint9"}
        << "--record «postgresql:***»: адрес базы записей пишется postgresql://";
    QTest::newRow("a record with an unknown scheme")
        << QStringList{"history", "--record", "mysql://station@db.plant/zint9"}
        << "--record «mysql://station@db.plant/zint9»: записи — это sqlite:ФАЙЛ";
    // A password with a character a URL gives a meaning to would send a piece of it elsewhere;
    // none of it is ever shown.
    QTest::newRow("a password with a bare /")
        << QStringList{"history", "--record", "postgresql://station:ab/Cd-9@db.plant/zint9"}
        << "«postgresql://***»: адрес базы записей неверен; знаки ?, #, /, @ и % в имени или пароле "
           "записываются как %3F, %23, %2F, %40, %25";
    QTest::newRow("a password with a bare ?")
        << QStringList{"history", "--record", "postgresql://station:12?Cd-9@db.plant/zint9"}
        << "«postgresql://***»: в адресе неизвестный параметр";
    QTest::newRow("a password with a bare #")
        << QStringList{"history", "--record", "postgresql://station:12#Cd-9@db.plant/zint9"}
        << "«postgresql://***»: в адресе есть знак #";
    QTest::newRow("a password with a bare / after digits")
        << QStringList{"history", "--record", "postgresql://station:12/Cd-9@db.plant/zint9"}
        << "«postgresql://***»: имя базы содержит / или @";
    QTest::newRow("a scheme with one slash")
        << QStringList{"history", "--record", "postgresql:/station:Cd-9@/plant"}
        << "«postgresql:***»: адрес базы записей пишется postgresql://";
    QTest::newRow("a scheme without its colon")
        << QStringList{"read", "--demo", "--record", "postgresql//station:Cd-9@host/plant"}
        << "«postgresql:***»: адрес базы записей пишется postgresql://";
    QTest::newRow("a time that is none")
        << QStringList{"history", "--since", "2026-12-10T25:99"} << "--since";
    QTest::newRow("a day with something after it")
        << QStringList{"history", "--since", "2026-12-10x"} << "--since";
    QTest::newRow("an end that is no day") << QStringList{"history", "--until", "10.12.2026"} << "--until";
    QTest::newRow("a result the record has not")
        << QStringList{"history", "--result", "ok"}
        << "--result «ok»: допустимы done, unverified, failed, refused, interrupted, attempted";
    QTest::newRow("an operation the record has not") << QStringList{"history", "--operation", "set"}
                                                     << "--operation «set»: допустимы read, write, restore";
    QTest::newRow("a source that is no hash")
        << QStringList{"history", "--source", "configured.bin"} << "--source «configured.bin»: нужен SHA-256";
    // One serial stamped on every unit of a shift would pull the wrong units in a recall.
    QTest::newRow("one serial for several ports")
        << QStringList{"set", "--ports", "a,b", "--serial", "SN-1"} << "номер каждому прибору: --serials";
    QTest::newRow("one serial for a station")
        << QStringList{"set", "--port", "a", "--repeat", "--serial", "SN-1"} << "номер каждому прибору";
    QTest::newRow("a serial and serials")
        << QStringList{"set", "--port", "a", "--serials", "-", "--serial", "SN-1"}
        << "--serial и --serials не задаются вместе";
    QTest::newRow("serials to a read")
        << QStringList{"read", "--port", "a", "--serials", "-"} << "--serials только для set и write";
    // The batch's per-port worker is no option a user can reach.
    QTest::newRow("worker") << QStringList{"set", "--worker", "--port", "SIM"}
                            << "неизвестный параметр --worker";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QCOMPARE(Run(arguments), 2);
    QVERIFY2(m_strErr.contains(message), qPrintable(m_strErr));
    QVERIFY2(!m_strErr.contains("Cd-9"), qPrintable(m_strErr));
    QVERIFY(Backups().isEmpty());
}

void TestCli::help()
{
    QCOMPARE(Run({"read", "--help"}), 0);
    QVERIFY(m_strOut.contains("zint9 КОМАНДА"));
    QCOMPARE(Run({"-h"}), 0);
    QVERIFY(m_strOut.contains("zint9 КОМАНДА"));
    QVERIFY(m_strOut.contains("--cold-junction on|off"));
    QVERIFY(m_strOut.contains("--ports ИМЯ,ИМЯ"));
    QVERIFY(m_strOut.contains("--report ФАЙЛ"));
    QVERIFY(m_strOut.contains("--trace ФАЙЛ"));
}

void TestCli::ports()
{
    QCOMPARE(Run({"ports"}), 0);
    QVERIFY(m_strErr.isEmpty());
    const QStringList lines = m_strOut.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(Run({"ports", "--json"}), 0);
    QJsonParseError error;
    const QJsonArray ports = QJsonDocument::fromJson(m_strOut.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(ports.size(), lines.size());
    for (qsizetype i = 0; i < ports.size(); ++i)
    {
        const QJsonObject port = ports[i].toObject();
        QCOMPARE(lines[i].section('\t', 0, 0), port["port"].toString());
        QVERIFY(port.contains("location") && port.contains("description") && port.contains("manufacturer") &&
                port.contains("serialNumber"));
    }
}

void TestCli::readText()
{
    QCOMPARE(Run({"read", "--port", "SIM", "--quiet"}), 0);
    QVERIFY2(m_strOut.contains("Тип датчика: Термопара ТХА (K) (-200...1360 °C)"), qPrintable(m_strOut));
    QVERIFY(m_strOut.contains("Границы преобразования: 0 ... 1000 °C"));
    QVERIFY(m_strOut.contains("Калибровки ЦАП: 4.0123 ... 19.987 мА"));
    QVERIFY(m_strOut.contains("Версия прибора: 0x1555. Версия загрузчика: 0x0008"));
}

void TestCli::readJsonAndOut()
{
    const QString strOut = m_pFolder->FilePath("read.bin");
    QCOMPARE(Run({"read", "--port", "SIM", "--json", "--out", strOut}), 0);
    const QJsonObject json = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QCOMPARE(json["sensor"].toObject()["index"].toInt(), 0);
    QCOMPARE(json["highLimit"].toDouble(), 1000.0);
    QCOMPARE(json["dacCalibration"].toObject()["high"].toDouble(), 19.987);
    QCOMPARE(json["outputRange"].toObject()["unit"].toString(), QStringLiteral("мА"));
    QCOMPARE(json["version"].toString(), QStringLiteral("0x1555"));
    QCOMPARE(m_pFolder->ReadFile("read.bin"), CTestFolder::Bytes(DeviceImage()));
}

void TestCli::show()
{
    CParamZT01 image = CSampleImages::DemoImage();
    std::memset(image.Image() + 128, 0xFF, 8);
    image.bySensorType = 7;
    m_pFolder->WriteFile("image.bin", CTestFolder::Bytes(image));
    QCOMPARE(Run({"show", m_pFolder->FilePath("image.bin"), "--json"}), 0);
    const QJsonObject json = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QVERIFY(json["sensor"].isNull());
    QVERIFY(json["dacCalibration"].isNull());
    QVERIFY(!json.contains("version"));
    QCOMPARE(json["unsetFields"].toObject(),
             QJsonObject({{"dacCalLow", "ffffffff"}, {"dacCalHigh", "ffffffff"}}));
    // An erased value is null, never 0, and its bytes are given; so is an infinity.
    std::memset(image.Image() + 112, 0xFF, 4);
    image.fFilterTime = HUGE_VALF;
    m_pFolder->WriteFile("image.bin", CTestFolder::Bytes(image));
    QCOMPARE(Run({"show", m_pFolder->FilePath("image.bin"), "--json"}), 0);
    const QJsonObject erased = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QVERIFY(erased["lowLimit"].isNull());
    QVERIFY(erased["filterTime"].isNull());
    QCOMPARE(erased["unsetFields"].toObject()["lowLimit"].toString(), QStringLiteral("ffffffff"));
    QCOMPARE(erased["unsetFields"].toObject()["filterTime"].toString(), QStringLiteral("0000807f"));
    QCOMPARE(Run({"show", m_pFolder->FilePath("image.bin")}), 0);
    QVERIFY2(m_strOut.contains("Границы преобразования: стёрто (байты ffffffff) ..."), qPrintable(m_strOut));
    m_pFolder->WriteFile("short.bin", QByteArray(100, 0));
    QCOMPARE(Run({"show", m_pFolder->FilePath("short.bin")}), 1);
    QCOMPARE(Run({"show", m_pFolder->FilePath("missing.bin")}), 1);
}

void TestCli::setValues()
{
    const CParamZT01 before = DeviceImage();
    QCOMPARE(Run({"set",  "--port",          "SIM",   "--low",  "-50", "--high",   "900", "--fail",
                  "21.5", "--cold-junction", "off",   "--band", "5",   "--filter", "2.5", "--dac-low",
                  "4.01", "--dac-high",      "19.99", "--json"}),
             0);
    const QJsonObject json = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QCOMPARE(json["lowLimit"].toDouble(), -50.0);
    QCOMPARE(json["filterTime"].toDouble(), 2.5);
    QCOMPARE(json["version"].toString(), QStringLiteral("0x1555"));
    CParamZT01 expected = before;
    expected.fLowLimit = -50;
    expected.fHighLimit = 900;
    expected.fFailOutput = 21.5f;
    expected.byColdJunction = 0;
    expected.fPeakBand = 5;
    expected.fFilterTime = 2.5f;
    expected.fDacCalLow = 4.01f;
    expected.fDacCalHigh = 19.99f;
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(expected));
    QVERIFY(m_strErr.contains("Новые настройки записаны в прибор."));
    // The backup holds the image as it was before the write, and its path was printed.
    QCOMPARE(Backups().size(), 1);
    QCOMPARE(m_pFolder->ReadFile("backups/" + Backups().first()), CTestFolder::Bytes(before));
    QVERIFY(m_strErr.contains(Backups().first()));
}

void TestCli::setSensorByName()
{
    const CParamZT01 before = DeviceImage();
    QCOMPARE(Run({"set", "--port", "SIM", "--sensor", "R385_100.dat", "--high", "600"}), 0);
    const CParamZT01 after = DeviceImage();
    QCOMPARE(after.bySensorCode, quint8(1));
    QCOMPARE(after.bySensorType, quint8(1));
    QCOMPARE(after.fHighLimit, 600.0f);
    QCOMPARE(after.fLowLimit, 0.0f); // from the sensor file
    QCOMPARE(CTestFolder::Bytes(after).left(80), CTestFolder::Bytes(before).left(80));
    QCOMPARE(after.fDacCalLow, before.fDacCalLow);
    QCOMPARE(Run({"set", "--port", "SIM", "--sensor", "1", "--quiet"}), 0);
    QCOMPARE(DeviceImage().bySensorType, quint8(0));
    QCOMPARE(DeviceImage().bySensorCode, quint8(0));
}

void TestCli::refusedValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("limit out of range")
        << QStringList{"--low", "-300"} << "должно быть между -200.00 и 1360.00";
    QTest::newRow("filter time") << QStringList{"--filter", "61"} << "между 0 и 60 секунд";
    QTest::newRow("failure output") << QStringList{"--fail", "25"} << "не более 24";
    QTest::newRow("band") << QStringList{"--band", "500"} << "максимальное значение = 150";
    QTest::newRow("DAC low") << QStringList{"--dac-low", "13", "--dac-high", "20"} << "между 0.00 и 12.00";
    QTest::newRow("DAC high") << QStringList{"--dac-low", "4", "--dac-high", "29"} << "между 12.00 и 28.00";
}

void TestCli::refusedValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CParamZT01 before = DeviceImage();
    QCOMPARE(Run(QStringList{"set", "--port", "SIM"} + arguments), 3);
    QVERIFY2(m_strErr.contains(message), qPrintable(m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    QVERIFY(Backups().isEmpty());
}

void TestCli::failedVerify()
{
    m_pSim->WithDevice(
        [](CSimDevice& device)
        {
            CSimDevice::SFault fault;
            fault.nKind = EFault::CorruptStore;
            fault.nBlock = 14; // fLowLimit's block
            device.AddFault(fault);
        });
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10"}), 1);
    QVERIFY2(m_strErr.contains("сверка не прошла: адрес 112 (0x070) содержит"), qPrintable(m_strErr));
    QVERIFY2(!m_strErr.contains("Причина"), qPrintable(m_strErr)); // the line above has said it all
    QCOMPARE(Backups().size(), 1);
}

void TestCli::changedOnly_data()
{
    QTest::addColumn<int>("fault"); // on fLowLimit's block, -1 none
    QTest::addColumn<int>("exit");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<QString>("result"); // the write's entry in the record
    QTest::addColumn<bool>("partial");
    QTest::newRow("one setting") << -1 << 0 << 1 + 64 + 1 + 1 << "done" << false;
    QTest::newRow("its block stored wrong")
        << int(EFault::CorruptStore) << 1 << 1 + 64 + 1 + 1 << "failed" << true;
    // Stored, then the answers lost twice: the unit holds the new value, or may.
    QTest::newRow("its block stored, never acknowledged")
        << int(EFault::Unacknowledged) << 1 << 1 + 64 + 2 << "interrupted" << true;
}

void TestCli::changedOnly()
{
    // One changed setting costs the read and its own block, written and read back: no more.
    QFETCH(int, fault);
    QFETCH(int, exit);
    QFETCH(int, exchanges);
    QFETCH(QString, result);
    QFETCH(bool, partial);
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    m_pSim->WithDevice(
        [&](CSimDevice& device)
        {
            if (fault < 0)
                return;
            CSimDevice::SFault stored;
            stored.nKind = EFault(fault);
            stored.nBlock = 14; // fLowLimit's block
            stored.nCount = -1;
            device.AddFault(stored);
        });
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--changed-only", "--record", strRecord}), exit);
    QCOMPARE(m_pSim->WithDevice([](CSimDevice& device) { return device.Exchanges(); }), exchanges);
    if (fault == int(EFault::CorruptStore))
        QVERIFY2(m_strErr.contains("сверка не прошла: адрес 112 (0x070)"), qPrintable(m_strErr));
    else
        QCOMPARE(DeviceImage().fLowLimit, 10.0f);
    // A unit that may hold what it was sent is offered the way back.
    QCOMPARE(m_strErr.contains("zint9 restore --port " + m_pSim->SlavePath()),
             fault == int(EFault::Unacknowledged));
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonObject write = QJsonDocument::fromJson(m_strOut.toUtf8()).array()[0].toObject();
    QCOMPARE(write["operation"].toString(), QStringLiteral("write"));
    QCOMPARE(write["result"].toString(), result);
    QCOMPARE(write["partial"].toBool(), partial);
}

void TestCli::noVerify()
{
    m_pSim->WithDevice(
        [](CSimDevice& device)
        {
            CSimDevice::SFault fault;
            fault.nKind = EFault::CorruptStore;
            device.AddFault(fault);
        });
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--no-verify", "--record", strRecord}), 0);
    QVERIFY2(m_strErr.contains("Записанное не сверено с прибором (--no-verify)."), qPrintable(m_strErr));
    // The record says what was done: written whole, not read back.
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonObject write = QJsonDocument::fromJson(m_strOut.toUtf8()).array()[0].toObject();
    QCOMPARE(write["result"].toString(), QStringLiteral("unverified"));
    QVERIFY(write["verified"].isNull());
}

void TestCli::deviceFailures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("keys"); // the record's: step, reason, bytes received and expected
    // Every failure names its step, its block and why, after the message of old.
    QTest::newRow("no versions") << int(EFault::NoAnswer) << int(CSimDevice::ERequest::Versions)
                                 << "Ошибка чтения версий прибора и загрузчика."
                                 << "Причина: чтение версий: нет ответа, получено 0 из 4 байт"
                                 << "";
    QTest::newRow("image unreadable")
        << int(EFault::BadCheck) << int(CSimDevice::ERequest::Read) << "Ошибка чтения образа EEPROM прибора."
        << "Причина: чтение образа, блок 0x0000: неверное контрольное слово ответа"
        << "read check-word";
    QTest::newRow("every block answered as the next, the first included")
        << int(EFault::OtherBlock) << int(CSimDevice::ERequest::Read)
        << "Ошибка чтения образа EEPROM прибора."
        << "Причина: чтение образа, блок 0x0000: ответ относится к блоку 0x0008"
        << "read wrong-block";
    QTest::newRow("write refused") << int(EFault::Refusal) << int(CSimDevice::ERequest::Write)
                                   << "Ошибка записи параметров!"
                                   << "Причина: запись, блок 0x0000: прибор отказал, версия прибора 0x1555"
                                   << "write refused";
    QTest::newRow("write unanswered")
        << int(EFault::NoAnswer) << int(CSimDevice::ERequest::Write) << "Ошибка записи образа EEPROM прибора."
        << "Причина: запись, блок 0x0000: нет ответа, получено 0 из 1 байт"
        << "write timeout 0 1";
}

void TestCli::deviceFailures()
{
    QFETCH(int, fault);
    QFETCH(int, request);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QFETCH(QString, keys);
    m_pSim->WithDevice([&](CSimDevice& device)
                       { device.AddLastingFault(EFault(fault), CSimDevice::ERequest(request)); });
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--record", strRecord}), 1);
    QVERIFY2(m_strErr.contains(message + "\n"), qPrintable(m_strErr));
    QVERIFY2(m_strErr.contains(reason), qPrintable(m_strErr));
    // The record names the failure in keys a plant's database can be asked about.
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonArray history = QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    QStringList found;
    if (!history.isEmpty())
        for (const char* pszKey : {"step", "reasonKey", "received", "expected"})
            if (!history[0][pszKey].isNull())
                found << history[0][pszKey].toVariant().toString();
    QCOMPARE(found.join(' '), keys);
    QCOMPARE(Run({"read", "--port", "/dev/zint9-none"}), 1);
    QVERIFY(m_strErr.contains("Ошибка открытия порта!"));
}

void TestCli::portFailures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such port") << "ttyZINT9"
                                  << "нет такого порта: /dev/ttyZINT9";
    QTest::newRow("not a terminal") << "/dev/null"
                                    << "/dev/null — не последовательный порт";
    QTest::newRow("regular file") << "FOLDER/Sensors.dat"
                                  << "FOLDER/Sensors.dat — не последовательный порт";
    QTest::newRow("held")
        << "SIM"
        << QStringLiteral("порт занят другой программой (процесс %1").arg(QCoreApplication::applicationPid());
    // The owner, the group and the mode as they are; joining the group only where it helps.
    QTest::newRow("no permission, the group may not either")
        << "SIM"
        << "нет прав доступа к SIM (владелец «OWNER», группа «GROUP», права ---------); "
           "группе доступ к порту закрыт: права на порт даёт администратор";
    QTest::newRow("no permission, the group may")
        << "SIM"
        << "нет прав доступа к SIM (владелец «OWNER», группа «GROUP», права rw-rw----); "
           "добавьте себя в группу GROUP: sudo usermod -aG GROUP $USER";
}

void TestCli::portFailures()
{
    QFETCH(QString, port);
    QFETCH(QString, reason);
    port.replace("FOLDER", m_pFolder->Path());
    const QFileInfo slave(m_pSim->SlavePath());
    reason.replace("FOLDER", m_pFolder->Path())
        .replace("SIM", m_pSim->SlavePath())
        .replace("OWNER", slave.owner())
        .replace("GROUP", slave.group());
    CSerialPort holder;
    QFile device(m_pSim->SlavePath());
    const QFileDevice::Permissions permissions = device.permissions();
    const bool bPermission = QByteArray(QTest::currentDataTag()).startsWith("no permission");
    if (bPermission)
        QVERIFY(device.setPermissions(reason.contains("rw-rw----")
                                          ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                          : QFileDevice::Permissions()));
    int nExit = 0;
    if (bPermission && BypassesPermissions(*m_pFolder))
    {
        // As another user, through a program of the system's that drops the privileges.
        const QString strSetpriv = QStandardPaths::findExecutable("setpriv");
        if (strSetpriv.isEmpty())
            QSKIP("running as root and setpriv is missing: no user to whom the port is closed");
        QProcess zint9;
        zint9.start(strSetpriv, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                 QCoreApplication::applicationDirPath() + "/zint9", "read", "--port",
                                 m_pSim->SlavePath(), "--quiet"});
        QVERIFY(zint9.waitForFinished(30000));
        nExit = zint9.exitCode();
        m_strErr = QString::fromUtf8(zint9.readAllStandardError());
        device.setPermissions(permissions);
    }
    else
    {
        if (QByteArray(QTest::currentDataTag()) == "held")
            QVERIFY(holder.Open(m_pSim->SlavePath()));
        nExit = Run({"read", "--port", port, "--quiet"});
        device.setPermissions(permissions);
    }
    QCOMPARE(nExit, 1);
    // The reason follows the message printed before it was known.
    const QString strExpected =
        CStringTable::Load(153) + "\n" +
        QStringLiteral("Ошибка oткрытия порта <%1>").arg(port == "SIM" ? m_pSim->SlavePath() : port) +
        "\nПричина: " + reason;
    QVERIFY2(m_strErr.contains(strExpected), qPrintable(m_strErr));
}

void TestCli::trafficLog()
{
    m_pSim->WithDevice(
        [](CSimDevice& device)
        {
            CSimDevice::SFault fault;
            fault.nKind = EFault::BadCheck;
            fault.nBlock = 2;
            fault.nOn = CSimDevice::ERequest::Read;
            device.AddFault(fault);
            fault.nKind = EFault::Truncated;
            fault.nBlock = 5;
            fault.nOn = CSimDevice::ERequest::Write;
            device.AddFault(fault);
            fault.nKind = EFault::Refusal;
            fault.nBlock = 9;
            device.AddFault(fault);
            device.SetRefusalVersions(0x1234, 0x0009);
        });
    const QString strLog = m_pFolder->FilePath("line.log");
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--quiet", "--trace", strLog}), 1);
    QVERIFY(!lcLine().isDebugEnabled()); // off again once the command has run
    const QStringList lines =
        QString::fromUtf8(m_pFolder->ReadFile("line.log")).split('\n', Qt::SkipEmptyParts);
    const QStringList expected = {QStringLiteral("- port %1 opened").arg(m_pSim->SlavePath()),
                                  "> versions: GGGI" + QString(32, 'G') + "\\n",
                                  "< versions 0x1555 0x0008: 15 55 00 08",
                                  "> read 0x0000: GGKI" + QString(24, 'G') + "MRTQOTUJ\\n",
                                  "< read 0x0000: check word accepted: GGKI",
                                  "< read 0x0010: check word wrong: GGKIHG",
                                  "- read 0x0010: retry",
                                  "> read 0x0010: GGKIHG",
                                  "< read 0x0010: check word accepted: GGKIHG",
                                  "< write 0x0000: acknowledged: 55",
                                  "> write 0x0028: GHGIIO",
                                  "< write 0x0028: time-out, 0 of 1 bytes",
                                  "- write 0x0028: retry (the last one of this image)",
                                  "< write 0x0028: acknowledged: 55",
                                  "< write 0x0048: refused, versions 0x1234 0x0009: 12 34 00 09"};
    // In this order, each line stamped with the milliseconds since the port was opened.
    qsizetype nAt = 0;
    qint64 nLastMs = 0;
    for (const QString& strExpected : expected)
    {
        while (nAt < lines.size() && !lines[nAt].mid(11).startsWith(strExpected))
            ++nAt;
        QVERIFY2(nAt < lines.size(), qPrintable(strExpected + " missing from\n" + lines.join('\n')));
        const qint64 nMs = lines[nAt].left(7).trimmed().toLongLong();
        QVERIFY(lines[nAt].mid(7, 4) == " ms " && nMs >= nLastMs);
        nLastMs = nMs;
    }
}

void TestCli::cloneOntoAnotherDevice()
{
    // A configured device, saved with read --out ...
    QCOMPARE(Run({"set", "--port", "SIM", "--sensor", "3", "--low", "-20", "--high", "300", "--fail", "22"}),
             0);
    QCOMPARE(Run({"read", "--port", "SIM", "--out", m_pFolder->FilePath("configured.bin")}), 0);
    // ... written onto another device with its own factory data and DAC calibration.
    CParamZT01 other = CSampleImages::DemoImage();
    for (int i = 0; i < 20; ++i)
        other.fDeviceCoef[i] = 2.0f + float(i);
    other.fDacCalLow = 3.99f;
    // A unit of another firmware is refused, unless forced: the record knows where the file came from.
    m_pSim->WithDevice(
        [&](CSimDevice& device)
        {
            device.SetImage(other);
            device.SetVersions(0x1600, 0x0008);
        });

    QCOMPARE(Run({"write", "--port", "SIM", "--in", m_pFolder->FilePath("configured.bin")}), 1);
    QVERIFY2(m_strErr.contains("прочитан из прибора версии 0x1555, а подключён прибор версии 0x1600"),
             qPrintable(m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(other));
    QCOMPARE(Run({"write", "--port", "SIM", "--in", m_pFolder->FilePath("configured.bin"), "--force"}), 0);
    QVERIFY2(!m_strErr.contains("Происхождение"), qPrintable(m_strErr));
    const CParamZT01 cloned = DeviceImage();
    QCOMPARE(cloned.bySensorType, quint8(1));
    QCOMPARE(cloned.fLowLimit, -20.0f);
    QCOMPARE(cloned.fHighLimit, 300.0f);
    QCOMPARE(cloned.fFailOutput, 22.0f);
    QCOMPARE(CTestFolder::Bytes(cloned).left(80), CTestFolder::Bytes(other).left(80));
    QCOMPARE(cloned.fDacCalLow, 3.99f);
    // A sensor's own file was never read from a unit: written as ever, with a note.
    QCOMPARE(Run({"write", "--port", "SIM", "--in", m_pFolder->FilePath("ImgEEPROM/TcplK.dat")}), 0);
    QVERIFY2(m_strErr.contains("TcplK.dat неизвестно"), qPrintable(m_strErr));
}

void TestCli::demoMode()
{
    const QByteArray before = m_pFolder->ReadFile("ImgEEPROM/demo.dat");
    QCOMPARE(Run({"set", "--demo", "--high", "1100", "--quiet"}), 0);
    // The backup holds demo.dat as it was before the write, as for a device.
    QCOMPARE(Backups().size(), 1);
    QCOMPARE(m_pFolder->ReadFile("backups/" + Backups().first()), before);
    CParamZT01 written;
    std::memcpy(written.Image(), m_pFolder->ReadFile("ImgEEPROM/demo.dat").constData(),
                CParamZT01::kImageSize);
    QCOMPARE(written.fHighLimit, 1100.0f);
    QCOMPARE(Run({"read", "--demo", "--quiet"}), 0);
    QVERIFY(m_strOut.contains("0 ... 1100 °C"));
    // A cut demonstration image is a failed read, and the reason is given.
    m_pFolder->WriteFile("ImgEEPROM/demo.dat", QByteArray(100, 0));
    QCOMPARE(Run({"read", "--demo", "--quiet"}), 1);
    QVERIFY2(m_strErr.contains("файл короче 512 байт"), qPrintable(m_strErr));
}

void TestCli::fileFaults_data()
{
    QTest::addColumn<QStringList>("arguments"); // ODD stands for the odd file
    QTest::addColumn<QString>("odd");           // fifo, full (the backups folder) or a path
    QTest::addColumn<QString>("message");
    QTest::newRow("backup on a full disk") << QStringList{"set", "--port", "SIM", "--low", "10"} << "full"
                                           << "не удалось сохранить резервную копию";
    QTest::newRow("read --out onto a FIFO") << QStringList{"read", "--port", "SIM", "--out", "ODD"} << "fifo"
                                            << "это не обычный файл";
    QTest::newRow("show a FIFO") << QStringList{"show", "ODD"} << "fifo"
                                 << "это не обычный файл";
    QTest::newRow("write --in a FIFO") << QStringList{"write", "--port", "SIM", "--in", "ODD"} << "fifo"
                                       << "это не обычный файл";
    QTest::newRow("read error") << QStringList{"show", "ODD"} << "/proc/self/mem"
                                << "ошибка чтения";
}

void TestCli::fileFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, odd);
    QFETCH(QString, message);
    const CParamZT01 before = DeviceImage();
    QString strOdd = odd;
    std::unique_ptr<CFullDisk> pDisk;
    if (odd == "fifo")
    {
        strOdd = m_pFolder->FilePath("odd");
        QVERIFY(m_pFolder->MakeFifo("odd"));
    }
    else if (odd == "full")
    {
        QVERIFY(QDir(m_pFolder->Path()).mkdir("backups"));
        pDisk = std::make_unique<CFullDisk>(m_pFolder->FilePath("backups"));
        if (!pDisk->IsFull())
            QSKIP(qPrintable(pDisk->Reason()));
    }
    arguments.replaceInStrings("ODD", strOdd);
    QCOMPARE(Run(arguments), 1);
    QVERIFY2(m_strErr.contains(message), qPrintable(m_strErr));
    QVERIFY(!m_strErr.contains("Новые настройки записаны"));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    if (odd == "fifo")
        QVERIFY(!QFileInfo(strOdd).isFile());
    if (pDisk)
        QVERIFY(Backups().isEmpty() || Backups() == QStringList{"filler"});
}

void TestCli::trafficLogFaults_data()
{
    // LOG stands for the log's path, IMAGE for an image file the command reads.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    const QStringList read{"read", "--port", "SIM", "--trace", "LOG"};
    QTest::newRow("onto a FIFO") << read << "fifo" << 1 << "это не обычный файл";
    QTest::newRow("onto a device") << read << "/dev/full" << 1 << "это не обычный файл";
    QTest::newRow("on a full disk") << read << "full" << 1 << "не удалось записать журнал обмена";
    QTest::newRow("onto the image written")
        << QStringList{"write", "--port", "SIM", "--in", "IMAGE", "--trace", "LOG"} << "image" << 2
        << "это входной файл команды";
    QTest::newRow("onto the image shown")
        << QStringList{"show", "IMAGE", "--trace", "LOG"} << "image" << 2 << "это входной файл команды";
}

void TestCli::trafficLogFaults()
{
    // A log that cannot be written is said, never eats an input, and never blocks the run.
    QFETCH(QStringList, arguments);
    QFETCH(QString, log);
    QFETCH(int, exit);
    QFETCH(QString, message);
    const QString strImage = m_pFolder->FilePath("image.bin");
    const QByteArray image = m_pFolder->ReadFile("ImgEEPROM/TcplK.dat");
    m_pFolder->WriteFile("image.bin", image);
    std::unique_ptr<CFullDisk> pDisk;
    QString strLog = log;
    if (log == "fifo")
    {
        strLog = m_pFolder->FilePath("odd");
        QVERIFY(m_pFolder->MakeFifo("odd"));
    }
    else if (log == "image")
        strLog = strImage;
    else if (log == "full")
    {
        QVERIFY(QDir(m_pFolder->Path()).mkdir("full"));
        pDisk = std::make_unique<CFullDisk>(m_pFolder->FilePath("full"));
        if (!pDisk->IsFull())
            QSKIP(qPrintable(pDisk->Reason()));
        strLog = m_pFolder->FilePath("full/line.log");
    }
    arguments.replaceInStrings("LOG", strLog).replaceInStrings("IMAGE", strImage);
    QCOMPARE(Run(arguments), exit);
    QVERIFY2(m_strErr.contains(message), qPrintable(m_strErr));
    QCOMPARE(m_pFolder->ReadFile("image.bin"), image);
}

void TestCli::recordAndRestore()
{
    // Every transaction is recorded, and a restore puts back every byte the unit held before its
    // last write, the DAC calibration included, but only into that unit.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    m_pSim->WithDevice([](CSimDevice& device) { device.SetUnit(7); });
    const CParamZT01 before = DeviceImage();
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--dac-low", "4.5", "--dac-high", "19.5", "--record",
                  strRecord, "--station", "line-1", "--serial", "A-17"}),
             0);
    QCOMPARE(DeviceImage().fDacCalLow, 4.5f);
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonArray history = QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    QCOMPARE(history.size(), 2);
    QCOMPARE(history[0]["operation"].toString(), QStringLiteral("write"));
    QCOMPARE(history[0]["result"].toString(), QStringLiteral("done"));
    QCOMPARE(history[0]["verified"].toBool(), true);
    QCOMPARE(history[0]["station"].toString(), QStringLiteral("line-1"));
    QCOMPARE(history[0]["serial"].toString(), QStringLiteral("A-17"));
    QCOMPARE(history[1]["operation"].toString(), QStringLiteral("read"));
    const QString strUnit = history[0]["fingerprint"].toString();
    QCOMPARE(strUnit.size(), 64);

    // Another unit is refused, and nothing reaches it.
    const CParamZT01 written = DeviceImage();
    m_pSim->WithDevice([](CSimDevice& device) { device.SetUnit(8); });
    const CParamZT01 other = DeviceImage();
    QCOMPARE(Run({"restore", "--port", "SIM", "--record", strRecord}), 1);
    QVERIFY2(m_strErr.contains("в записях " + m_pFolder->FilePath("record.sqlite") + " нет записи в прибор"),
             qPrintable(m_strErr));
    QCOMPARE(Run({"restore", "--port", "SIM", "--entry", history[0]["id"].toString(), "--record", strRecord}),
             1);
    QVERIFY2(m_strErr.contains("ничего не записано"), qPrintable(m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(other));

    m_pSim->WithDevice([&](CSimDevice& device) { device.SetImage(written); });
    QCOMPARE(Run({"restore", "--port", "SIM", "--record", strRecord}), 0);
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    QCOMPARE(Run({"history", "--device", strUnit.left(12), "--limit", "1", "--json", "--record", strRecord}),
             0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).array().first()["operation"].toString(),
             QStringLiteral("restore"));

    // Forced onto another unit, the restore gives it the entry's settings and keeps its own
    // device block, the factory calibration: nothing ever writes one unit's into another.
    m_pSim->WithDevice([](CSimDevice& device) { device.SetUnit(9); });
    const CParamZT01 third = DeviceImage();
    QCOMPARE(Run({"restore", "--port", "SIM", "--entry", history[0]["id"].toString(), "--force", "--record",
                  strRecord}),
             0);
    QVERIFY(DeviceImage().SameIn(third, CParamZT01::kDeviceBlock));
    QVERIFY(!DeviceImage().SameIn(before, CParamZT01::kDeviceBlock));
    QCOMPARE(DeviceImage().fDacCalLow, before.fDacCalLow); // the entry's image before its write

    // A record that cannot be opened is named with the reason.
    m_pFolder->WriteFile("plain-file", "");
    const QString strNone = m_pFolder->FilePath("plain-file/record.sqlite");
    QCOMPARE(Run({"history", "--record", "sqlite:" + strNone}), 1);
    QVERIFY2(m_strErr.contains("записи sqlite:" + strNone + " не открыты"), qPrintable(m_strErr));
}

void TestCli::HangUpWhileWriting(int nBlock)
{
    m_pSim->WithDevice(
        [nBlock](CSimDevice& device)
        {
            CSimDevice::SFault fault;
            fault.nKind = EFault::HangUp;
            fault.nBlock = nBlock;
            fault.nOn = CSimDevice::ERequest::Write;
            device.AddFault(fault);
        });
}

void TestCli::refusedHalfWay()
{
    // A unit that refuses a block after taking the changed ones holds part of the new image:
    // the write was cut, not merely refused, and the way back is offered.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    m_pSim->WithDevice(
        [](CSimDevice& device)
        {
            CSimDevice::SFault fault;
            fault.nKind = EFault::Refusal;
            fault.nBlock = 16; // after the limits' block 14, before the filter time's block 18
            fault.nOn = CSimDevice::ERequest::Write;
            device.AddFault(fault);
        });
    QCOMPARE(Run({"set", "--port", "SIM", "--high", "700", "--filter", "2", "--record", strRecord}), 1);
    QVERIFY2(m_strErr.contains("zint9 restore --port " + m_pSim->SlavePath()), qPrintable(m_strErr));
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonObject write = QJsonDocument::fromJson(m_strOut.toUtf8()).array()[0].toObject();
    QCOMPARE(write["result"].toString(), QStringLiteral("interrupted"));
    QCOMPARE(write["partial"].toBool(), true);
    QCOMPARE(write["reasonKey"].toString(), QStringLiteral("refused"));
}

void TestCli::tornWriteAndTheWayBack()
{
    // A write torn by a hang-up: the unit is known as partial, its torn image goes nowhere, and
    // the way back the message names puts back every byte.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    m_pSim->WithDevice([](CSimDevice& device) { device.SetUnit(7); });
    const CParamZT01 before = DeviceImage();
    const QString strUnit = CFingerprint::Of(before);
    HangUpWhileWriting(16); // after the limits' block 14, before the filter time's block 18
    QCOMPARE(Run({"set", "--port", "SIM", "--high", "700", "--filter", "2", "--record", strRecord}), 1);
    QVERIFY2(m_strErr.contains("zint9 restore --port " + m_pSim->SlavePath() + " --entry "),
             qPrintable(m_strErr));
    m_pSim->Stop();
    QVERIFY(m_pSim->Start());
    const CParamZT01 torn = DeviceImage();
    QCOMPARE(torn.fHighLimit, 700.0f);
    const QString strTorn = m_pFolder->FilePath("torn.bin");
    QCOMPARE(Run({"read", "--port", "SIM", "--json", "--out", strTorn, "--record", strRecord}), 0);
    QJsonObject read = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QCOMPARE(read["partial"].toBool(), true);
    QCOMPARE(read["fingerprint"].toString(), strUnit);
    QCOMPARE(Run({"show", strTorn, "--json", "--record", strRecord}), 0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).object()["partial"].toBool(), true);
    QCOMPARE(Run({"write", "--port", "SIM", "--in", strTorn, "--record", strRecord}), 1);
    QVERIFY2(m_strErr.contains("частичный") && m_strErr.contains("--force"), qPrintable(m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(torn));
    // A batch (a report makes one of a single port) refuses it the same way, before any port.
    const int nExchanges = m_pSim->WithDevice([](CSimDevice& device) { return device.Exchanges(); });
    QCOMPARE(Run({"write", "--port", "SIM", "--in", strTorn, "--record", strRecord, "--report",
                  m_pFolder->FilePath("report.csv")}),
             1);
    QVERIFY2(m_strErr.contains(strTorn + " — образ из прерванной записи (частичный)"), qPrintable(m_strErr));
    QCOMPARE(m_pSim->WithDevice([](CSimDevice& device) { return device.Exchanges(); }), nExchanges);
    QVERIFY(!QFile::exists(m_pFolder->FilePath("report.csv"))); // no port's line was begun

    QCOMPARE(Run({"history", "--csv", "--limit", "3", "--record", strRecord}), 0);
    const QStringList csv = m_strOut.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 4);
    QVERIFY2(csv[0].startsWith("id,time,duration,station,operator,port,fingerprint,serial"),
             qPrintable(csv[0]));
    QVERIFY2(csv[2].contains(",write,interrupted,write,"), qPrintable(csv[2]));
    QVERIFY2(csv[2].contains("Границы преобразования: 0 ... 1000 °C → 0 ... 700 °C"), qPrintable(csv[2]));
    const QString strTornId = csv[2].section(',', 0, 0);
    QCOMPARE(Run({"history", "--csv", "--since", "2999-01-01", "--record", strRecord}), 0);
    QCOMPARE(m_strOut.split('\n', Qt::SkipEmptyParts).size(), 1);
    // diff: what the torn write found and left, side by side; what it left is what the unit holds.
    QCOMPARE(Run({"diff", "@" + strTornId + "^", "@" + strTornId, "--record", strRecord}), 1);
    QVERIFY2(m_strOut.contains(QRegularExpression("Границы преобразования +0 ... 1000 °C +0 ... 700 °C\n")),
             qPrintable(m_strOut));
    QVERIFY2(m_strOut.contains("блок прибора 0, блок датчика 0, остальные 0"), qPrintable(m_strOut));
    QCOMPARE(Run({"diff", "@" + strTornId, "--port", "SIM", "--record", strRecord}), 0);
    QCOMPARE(Run({"diff", "@nosuch", strTorn, "--record", strRecord}), 2);

    // A restore cut in its turn names the same restore again as the way back: undoing the
    // restore itself would put the torn image back.
    HangUpWhileWriting(30);
    QCOMPARE(Run({"restore", "--port", "SIM", "--record", strRecord}), 1);
    const QRegularExpressionMatch again =
        QRegularExpression("Вернуть прежний образ: zint9 restore .*--entry (\\S+)").match(m_strErr);
    QVERIFY2(again.hasMatch() && again.captured(1) == strTornId, qPrintable(m_strErr));
    m_pSim->Stop();
    QVERIFY(m_pSim->Start());
    QCOMPARE(Run({"restore", "--port", "SIM", "--entry", again.captured(1), "--record", strRecord}), 0);
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    QCOMPARE(Run({"restore", "--port", "SIM", "--record", strRecord}), 0);
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    QCOMPARE(Run({"read", "--port", "SIM", "--json", "--record", strRecord}), 0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).object()["partial"].toBool(), false);
}

void TestCli::wayBackAsPasted_data()
{
    QTest::addColumn<QString>("record"); // %1: the test's folder
    QTest::addColumn<bool>("plant");
    QTest::newRow("a file of its own") << "sqlite:%1/the line's record.sqlite" << false;
    QTest::newRow("a plant's, its passwords left out")
        << "postgresql://station:Secret-5@/zint9?host=%1/nowhere&password=Secret-5" << true;
}

void TestCli::wayBackAsPasted()
{
    // The way back a cut write names, pasted into a shell as printed, works in an environment
    // whose record is another: it names the run's record (never its password) and the entry.
    QFETCH(QString, record);
    QFETCH(bool, plant);
    // A plant's run keeps its entries first in the user's own file: here one of the test's.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_pFolder->Path().toUtf8());
    const auto homeBack = qScopeGuard([&home] { qputenv("HOME", home); });
    const QString strRecord = record.arg(m_pFolder->Path());
    const CParamZT01 before = DeviceImage();
    HangUpWhileWriting(16);
    // The adapter's own name, a path from the current folder; the command is pasted in another.
    // Plugged in again, the unit's terminal may have another number, and its old one may be a
    // parallel test's: only the name leads to the unit.
    const QString strAdapter = m_pFolder->FilePath("adapter");
    QVERIFY(QFile::link(m_pSim->SlavePath(), strAdapter));
    const QString strPort = QDir::current().relativeFilePath(strAdapter);
    QCOMPARE(Run({"set", "--port", strPort, "--high", "700", "--record", strRecord}), 1);
    QVERIFY2(!m_strErr.contains("Secret-5"), qPrintable(m_strErr));
    const QRegularExpressionMatch printed =
        QRegularExpression("Вернуть прежний образ: (zint9 restore .*)\n").match(m_strErr);
    QVERIFY2(printed.hasMatch(), qPrintable(m_strErr));
    m_pSim->Stop();
    QVERIFY(m_pSim->Start());
    QVERIFY(QFile::remove(strAdapter));
    QVERIFY(QFile::link(m_pSim->SlavePath(), strAdapter));
    QCOMPARE(DeviceImage().fHighLimit, 700.0f);
    // The shell splits the line as it would for an operator; zint9 here is this test's.
    QProcess shell;
    shell.start("/bin/sh", {"-c", "zint9() { printf '%s\\0' \"$@\"; }; " + printed.captured(1)});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    const QStringList pasted =
        QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0), Qt::SkipEmptyParts);
    // Deeper than the current one, so that no climb from it reaches the port by chance.
    const QString strElsewhere = m_pFolder->FilePath("a/b/c/d/e/f/g/h/i/j");
    QVERIFY(QDir().mkpath(strElsewhere));
    const QString strHere = QDir::currentPath();
    QVERIFY(QDir::setCurrent(strElsewhere));
    const int nExit = Run(pasted);
    QVERIFY(QDir::setCurrent(strHere));
    QVERIFY2(nExit == 0, qPrintable(pasted.join(' ') + '\n' + m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
    // A lookup that fails names the record it looked into.
    QCOMPARE(Run({"restore", "--port", "SIM", "--entry", "nosuch", "--record", strRecord}), 1);
    const QString strSearched = plant ? CRecordLocation::User() : CRecordLocation::SqlitePath(strRecord);
    QVERIFY2(m_strErr.contains("в записях " + strSearched + " нет записи nosuch"), qPrintable(m_strErr));
}

void TestCli::tornSensorTable()
{
    // A sensor change cut at block 30: the new sensor's codes are in, its table is not. Every
    // read says so, and set does not write the torn table back as if it were right.
    HangUpWhileWriting(30);
    QCOMPARE(Run({"set", "--port", "SIM", "--sensor", "R385_100.dat"}), 1);
    m_pSim->Stop();
    QVERIFY(m_pSim->Start());
    const QString strTorn = m_pFolder->FilePath("torn.bin");
    const QString strWarning =
        "данные датчика не совпадают с файлом R385_100.dat: возможно, запись была прервана";
    QCOMPARE(Run({"read", "--port", "SIM", "--out", strTorn}), 0);
    QVERIFY2(m_strOut.contains(strWarning), qPrintable(m_strOut));
    QCOMPARE(Run({"show", strTorn, "--json"}), 0);
    const QJsonObject shown = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QCOMPARE(shown["sensorMismatch"].toString(), QStringLiteral("R385_100.dat"));
    QCOMPARE(shown["partial"].toBool(), true);
    const QByteArray torn = CTestFolder::Bytes(DeviceImage());
    QCOMPARE(Run({"set", "--port", "SIM", "--high", "600"}), 1);
    QVERIFY2(m_strErr.contains(strWarning) && m_strErr.contains("--sensor R385_100.dat"),
             qPrintable(m_strErr));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), torn);
    // Forced, it is written as it is: by a batch's worker (a report makes one) as by a single port.
    QCOMPARE(Run({"set", "--port", "SIM", "--high", "650", "--force", "--report",
                  m_pFolder->FilePath("forced.csv")}),
             0);
    QCOMPARE(DeviceImage().fHighLimit, 650.0f);
    QCOMPARE(Run({"set", "--port", "SIM", "--sensor", "R385_100.dat", "--high", "600"}), 0);
    QCOMPARE(Run({"read", "--port", "SIM", "--json"}), 0);
    const QJsonObject read = QJsonDocument::fromJson(m_strOut.toUtf8()).object();
    QVERIFY(!read.contains("sensorMismatch"));
    QCOMPARE(read["partial"].toBool(), false);
}

void TestCli::unusableImageFile_data()
{
    QTest::addColumn<int>("kind"); // 0 erased, 1 a sensor the catalogue lacks
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("said");
    const QString strErased = "в поле «нижняя граница преобразования» не число (байты ffffffff), в поле "
                              "«верхняя граница преобразования» не число (байты ffffffff)";
    QTest::newRow("erased, one port") << 0 << false << strErased;
    QTest::newRow("erased, two ports") << 0 << true << strErased;
    QTest::newRow("unknown sensor, one port") << 1 << false << "датчик: нет в каталоге (тип 9, код";
    QTest::newRow("unknown sensor, two ports") << 1 << true << "датчик: нет в каталоге (тип 9, код";
}

void TestCli::unusableImageFile()
{
    // Which field of which file, not the bare «Please enter a number.»; nothing is written.
    QFETCH(int, kind);
    QFETCH(bool, batch);
    QFETCH(QString, said);
    CParamZT01 image = kind == 0 ? CTestFolder::Filled(0xFF) : DeviceImage();
    if (kind == 1)
        image.bySensorType = 9;
    m_pFolder->WriteFile("unusable.bin", CTestFolder::Bytes(image));
    const CParamZT01 before = DeviceImage();
    const QString strFile = m_pFolder->FilePath("unusable.bin");
    QStringList arguments{"write", "--in", strFile, "--port", "SIM"};
    if (batch)
        arguments << "--port" << m_pFolder->FilePath("no-such-port");
    QCOMPARE(Run(arguments), 3);
    QVERIFY2(m_strErr.contains("zint9: " + strFile + ": ") && m_strErr.contains(said), qPrintable(m_strErr));
    QVERIFY(!m_strErr.contains("Please enter"));
    QCOMPARE(CTestFolder::Bytes(DeviceImage()), CTestFolder::Bytes(before));
}

void TestCli::csvReadBack()
{
    // The report and history --csv, read back by a CSV parser that is not ours, give the fields
    // as they were: quotes, commas, line breaks and Cyrillic in every text field.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    const QString strReport = m_pFolder->FilePath("report.csv");
    const QString strStation = "Цех \"1\", линия\n2";
    const QString strOperator = "Иванов, И. И.";
    const QString strSerial = "\"SN-001\"\r\nпартия 7";
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "10", "--record", strRecord, "--report", strReport,
                  "--station", strStation, "--operator", strOperator, "--serial", strSerial}),
             0);
    const QList<QStringList> report = CCsvParser::Parse(m_pFolder->ReadFile("report.csv"));
    QCOMPARE(report.size(), 2);
    auto cell = [&](const QList<QStringList>& rows, const QString& strKey, int nRow)
    { return rows.value(nRow).value(int(rows.first().indexOf(strKey))); };
    QCOMPARE(cell(report, "station", 1), strStation);
    QCOMPARE(cell(report, "operator", 1), strOperator);
    QCOMPARE(cell(report, "serial", 1), strSerial);
    QCOMPARE(cell(report, "lowLimit", 1), QStringLiteral("10"));

    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonArray json = QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    QCOMPARE(Run({"history", "--csv", "--record", strRecord}), 0);
    const QList<QStringList> history = CCsvParser::Parse(m_strOut.toUtf8());
    QCOMPARE(history.size(), json.size() + 1);
    QCOMPARE(history.first(), CRecordEntry::Keys());
    for (int nRow = 0; nRow < json.size(); ++nRow)
        for (const QString& strKey : CRecordEntry::Keys())
        {
            const QJsonValue value = json[nRow][strKey];
            const QString strWant = value.isString() ? value.toString()
                                    : value.isBool() ? QString(value.toBool() ? "true" : "false")
                                    : value.isNull() ? QString()
                                                     : QString::number(value.toDouble(), 'g', 17);
            if (value.isDouble())
                QCOMPARE(cell(history, strKey, nRow + 1).toDouble(), value.toDouble());
            else
                QCOMPARE(cell(history, strKey, nRow + 1), strWant);
        }
    QCOMPARE(cell(history, "changes", 1),
             QStringLiteral("Границы преобразования: 0 ... 1000 °C → 10 ... 1000 °C"));

    // Text a spreadsheet would run as a formula is marked as text in both; numbers stay numbers
    // and the record keeps what was given.
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "-50", "--record", strRecord, "--report", strReport,
                  "--station", "+7 цех", "--operator", "@SUM(A1)", "--serial", "=1+1"}),
             0);
    QCOMPARE(Run({"history", "--csv", "--limit", "1", "--record", strRecord}), 0);
    for (const QList<QStringList>& rows :
         {CCsvParser::Parse(m_pFolder->ReadFile("report.csv")), CCsvParser::Parse(m_strOut.toUtf8())})
    {
        const int nLast = int(rows.size()) - 1;
        QCOMPARE(cell(rows, "serial", nLast), QStringLiteral("'=1+1"));
        QCOMPARE(cell(rows, "operator", nLast), QStringLiteral("'@SUM(A1)"));
        QCOMPARE(cell(rows, "station", nLast), QStringLiteral("'+7 цех"));
    }
    QCOMPARE(cell(CCsvParser::Parse(m_pFolder->ReadFile("report.csv")), "lowLimit", 2),
             QStringLiteral("-50"));
    QCOMPARE(Run({"history", "--json", "--limit", "1", "--record", strRecord}), 0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).array()[0].toObject()["serial"].toString(),
             QStringLiteral("=1+1"));
    // A serial with leading zeros stays the serial, not the number 7.
    QCOMPARE(Run({"set", "--port", "SIM", "--low", "-40", "--record", strRecord, "--report", strReport,
                  "--serial", "007"}),
             0);
    QCOMPARE(Run({"history", "--csv", "--limit", "1", "--record", strRecord}), 0);
    for (const QList<QStringList>& rows :
         {CCsvParser::Parse(m_pFolder->ReadFile("report.csv")), CCsvParser::Parse(m_strOut.toUtf8())})
        QCOMPARE(cell(rows, "serial", int(rows.size()) - 1), QStringLiteral("'007"));
}

void TestCli::hostileRecordText()
{
    // Any station of a shared record may write these: they are kept whole, and never reach a
    // terminal raw.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    const QString strOperator = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    const QString strSerial = QStringLiteral("S1\n2026-12-10 00:00:00\tforged");
    const QString strStation = QStringLiteral("\x1b]0;pwned\x07line\r");
    QCOMPARE(Run({"read", "--port", "SIM", "--record", strRecord, "--operator", strOperator, "--serial",
                  strSerial, "--station", strStation}),
             0);
    QCOMPARE(Run({"read", "--port", "SIM", "--record", strRecord}), 0);
    QCOMPARE(Run({"history", "--record", strRecord}), 0);
    const QStringList lines = m_strOut.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // one a transaction, none forged
    for (const QChar ch : m_strOut)
        QVERIFY2(ch == '\n' || ch == '\t' || (ch.unicode() >= 0x20 && ch.unicode() != 0x7F),
                 qPrintable(m_strOut));
    QVERIFY2(lines[1].contains("\\e]0;pwned\\x07line\\r") && lines[1].contains("A\\x00B") &&
                 lines[1].contains("S1\\n2026-12-10"),
             qPrintable(lines[1]));
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonArray json = QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    QCOMPARE(json.size(), 2);
    QCOMPARE(json[1]["operator"].toString(), strOperator);
    QCOMPARE(json[1]["serial"].toString(), strSerial);
    QCOMPARE(json[1]["station"].toString(), strStation);
    // --since to the millisecond: the earlier read is left out.
    QCOMPARE(Run({"history", "--json", "--record", strRecord, "--since", json[0]["time"].toString()}), 0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).array().size(), 1);
    QCOMPARE(Run({"history", "--csv", "--record", strRecord}), 0);
    QVERIFY(m_strOut.contains(strOperator)); // the NUL and what follows it
    QVERIFY(m_strOut.contains('"' + strSerial + '"'));
    QCOMPARE(m_strOut.count(",read,done,"), 2); // the NUL cut nothing after it

    // An output that cannot be written is a failure, and said.
    std::FILE* pFull = std::fopen("/dev/full", "w");
    if (!pFull)
        QSKIP("no /dev/full here");
    QString strErr;
    const int nExit =
        CCliRun::RunInto(pFull, {"history", "--record", strRecord, "--csv"}, m_pFolder->Path(), strErr);
    std::fclose(pFull);
    QCOMPARE(nExit, 1);
    QVERIFY2(strErr.contains("не удалось записать вывод"), qPrintable(strErr));
}

void TestCli::longHistory_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("limit");
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("many pages") << 3000 << -1;
    QTest::newRow("limit over pages") << 3000 << 1234;
}

void TestCli::longHistory()
{
    // A history of many pages goes out whole, in order, each entry once, and as one piece would
    // have printed it: the JSON array as Qt indents it, the CSV with its header.
    QFETCH(int, entries);
    QFETCH(int, limit);
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    QList<CRecordEntry> made;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int n = 0; n < entries; ++n)
    {
        CRecordEntry entry;
        entry.strId = QUuid::createUuidV5(QUuid(), QString::number(n)).toString(QUuid::WithoutBraces);
        entry.timeStart = start.addSecs(n / 7); // seven at each start: pages end inside one
        entry.strStation = n % 5 ? QStringLiteral("линия, 1") : QStringLiteral("\x1b]0;x\x07");
        entry.strOperator = QStringLiteral("=op%1").arg(n % 3);
        entry.strOperation = "write";
        entry.strResult = n % 4 ? "done" : "failed";
        entry.strReason = n % 4 ? QString() : QStringLiteral("нет ответа \"прибора\"");
        entry.strChanges = QStringLiteral("Границы: 0 → %1").arg(n);
        made << entry;
    }
    QList<CRecordEntry> stored;
    {
        CRecordStore store;
        QVERIFY(store.Open(strRecord) && store.PutAll(made, {}));
        CRecordStore::SQuery query;
        query.nLimit = limit;
        QVERIFY(store.Find(query, stored));
    }
    QCOMPARE(stored.size(), limit < 0 ? entries : limit);
    QStringList ids;
    QJsonArray json;
    QStringList csv{CCsv::Line(CRecordEntry::Keys())};
    for (const CRecordEntry& entry : std::as_const(stored))
    {
        ids << entry.strId;
        json.append(entry.Json());
        QStringList fields;
        for (const QString& strKey : CRecordEntry::Keys())
            fields << CCsv::Text(entry.Json()[strKey]);
        csv << CCsv::Line(fields);
    }
    const QStringList limited = limit < 0 ? QStringList() : QStringList{"--limit", QString::number(limit)};
    QCOMPARE(Run(QStringList{"history", "--json", "--record", strRecord} + limited), 0);
    QCOMPARE(m_strOut, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    QCOMPARE(Run(QStringList{"history", "--csv", "--record", strRecord} + limited), 0);
    QCOMPARE(m_strOut, csv.join('\n') + '\n');
    QCOMPARE(Run(QStringList{"history", "--record", strRecord} + limited), 0);
    const QStringList lines = m_strOut.split('\n', Qt::SkipEmptyParts);
    QStringList shown;
    for (const QString& strLine : lines)
        shown << strLine.section('\t', -1);
    QCOMPARE(shown, ids);
    QVERIFY(!m_strOut.contains(QChar(0x1b)));
    QCOMPARE(m_strOut.count("\\e]0;x\\x07"), int(std::count_if(stored.cbegin(), stored.cend(),
                                                               [](const CRecordEntry& entry) {
                                                                   return entry.strStation.startsWith('\x1b');
                                                               })));
    QVERIFY(m_strErr.isEmpty());
}

void TestCli::historyTakesTheSpool()
{
    // An entry that waited in the spool while its record was away is in the next history, and
    // waits no more; another record's stays where it is.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    const QString strOther = "sqlite:" + m_pFolder->FilePath("other.sqlite");
    QCOMPARE(Run({"read", "--port", "SIM", "--record", strRecord}), 0);
    CRecordSpool spool;
    const auto removeSpool = qScopeGuard([&spool] { QFile::remove(spool.Path()); });
    for (const QString& strFor : {strRecord, strOther})
    {
        CRecordEntry entry;
        entry.strId = "waited for " + strFor;
        entry.timeStart = QDateTime::currentDateTimeUtc();
        entry.strOperation = "write";
        entry.strResult = "done";
        QVERIFY(spool.Append(entry, {}, CRecordLocation::Key(strFor)));
    }
    QCOMPARE(Run({"history", "--json", "--record", strRecord}), 0);
    const QJsonArray entries = QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].toObject()["id"].toString(), "waited for " + strRecord);
    QVERIFY2(m_strErr.isEmpty(), qPrintable(m_strErr));
    QCOMPARE(spool.Waiting(CRecordLocation::Key(strRecord)), 0);
    QCOMPARE(spool.Waiting(CRecordLocation::Key(strOther)), 1);
}

void TestCli::historyAnswers()
{
    // What a quality engineer asks, each in one command: which units got these settings on a
    // day, which unit a serial is, which units failed and were not configured since.
    const QString strRecord = "sqlite:" + m_pFolder->FilePath("record.sqlite");
    auto history = [&](const QStringList& arguments)
    {
        if (Run(QStringList{"history", "--json", "--record", strRecord} + arguments) != 0)
            return QJsonArray{QJsonValue(m_strErr)};
        return QJsonDocument::fromJson(m_strOut.toUtf8()).array();
    };
    auto fingerprints = [](const QJsonArray& entries)
    {
        QStringList units;
        for (const QJsonValue& entry : entries)
            units << entry["fingerprint"].toString();
        return units;
    };
    QStringList units;
    for (int nUnit = 1; nUnit <= 3; ++nUnit)
    {
        m_pSim->WithDevice([nUnit](CSimDevice& device) { device.SetUnit(nUnit); });
        units << CFingerprint::Of(DeviceImage());
        if (nUnit == 3)
            m_pSim->WithDevice([](CSimDevice& device)
                               { device.AddLastingFault(EFault::Refusal, CSimDevice::ERequest::Write); });
        const QString strSerial = QStringLiteral("A-%1").arg(nUnit);
        QVERIFY2(Run({"set", "--port", "SIM", "--low", "10", "--serial", strSerial, "--record", strRecord}) ==
                     (nUnit == 3 ? 1 : 0),
                 qPrintable(m_strErr));
        if (nUnit == 2)
            QVERIFY2(Run({"set", "--port", "SIM", "--low", "20", "--serial", strSerial, "--record",
                          strRecord}) == 0,
                     qPrintable(m_strErr));
    }
    QVERIFY2(Run({"read", "--port", "SIM", "--serial", "A-3", "--record", strRecord}) == 0,
             qPrintable(m_strErr));
    // A set's source is the settings given; units given the same share its hash, which is not
    // that of either unit's whole image.
    const QJsonArray writes = history({"--operation", "write"});
    QCOMPARE(writes.size(), 4);
    QCOMPARE(fingerprints(writes), QStringList({units[2], units[1], units[1], units[0]}));
    const QString strHash = writes[3]["sourceHash"].toString();
    QCOMPARE(writes[3]["source"].toString(), QStringLiteral("set --low 10"));
    QCOMPARE(writes[2]["sourceHash"].toString(), strHash);
    QCOMPARE(writes[0]["sourceHash"].toString(), strHash);
    QCOMPARE(writes[1]["source"].toString(), QStringLiteral("set --low 20"));
    QVERIFY(writes[1]["sourceHash"].toString() != strHash);
    QVERIFY(strHash.size() == 64 && strHash != writes[3]["imageAfter"].toString());

    // These settings on that day: the units that got them, each once, newest first. A day given
    // to --until is the whole day; a moment is left out, so that it begins the next span.
    const QDate day =
        QDateTime::fromString(writes[3]["time"].toString(), Qt::ISODateWithMs).toLocalTime().date();
    QStringList got;
    for (int i = 2; i <= 3; ++i)
        if (QDateTime::fromString(writes[i]["time"].toString(), Qt::ISODateWithMs).toLocalTime().date() ==
            day)
            got << writes[i]["fingerprint"].toString();
    const QString strDay = day.toString(Qt::ISODate);
    const QStringList configured{"--source", strHash.left(12), "--result", "done", "--latest"};
    QCOMPARE(fingerprints(history(configured + QStringList{"--since", strDay, "--until", strDay})), got);
    QVERIFY(history(configured + QStringList{"--until", day.addDays(-1).toString(Qt::ISODate)}).isEmpty());
    QVERIFY(history(configured + QStringList{"--since", day.addDays(1).toString(Qt::ISODate)}).isEmpty());
    const QString strSecond = writes[2]["time"].toString();
    QCOMPARE(fingerprints(history(configured + QStringList{"--until", strSecond})), QStringList{units[0]});
    QCOMPARE(fingerprints(history(configured + QStringList{"--since", strSecond})), QStringList{units[1]});
    // Which unit a serial is; one line a unit in every format.
    QCOMPARE(fingerprints(history({"--serial", "A-2", "--latest"})), QStringList{units[1]});
    QCOMPARE(Run({"history", "--serial", "A-2", "--latest", "--record", strRecord}), 0);
    QCOMPARE(m_strOut.count('\n'), 1);
    QVERIFY2(m_strOut.contains(units[1].left(12)) && m_strOut.contains("\twrite\tdone\t"),
             qPrintable(m_strOut));
    QCOMPARE(Run({"history", "--operation", "read", "--latest", "--csv", "--record", strRecord}), 0);
    const QList<QStringList> reads = CCsvParser::Parse(m_strOut.toUtf8());
    QCOMPARE(reads.size(), 4);
    QCOMPARE(reads[1][int(CRecordEntry::Keys().indexOf("fingerprint"))], units[2]);
    const QJsonArray latest = history({"--latest"});
    QCOMPARE(fingerprints(latest), QStringList({units[2], units[1], units[0]}));
    QCOMPARE(latest[0]["operation"].toString(), QStringLiteral("read"));
    QCOMPARE(fingerprints(history({"--result", "refused"})), QStringList{units[2]});

    // The units' view: the refused unit, read since, is not configured; the others are.
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "view");
        db.setDatabaseName(m_pFolder->FilePath("record.sqlite"));
        QSqlQuery query(db);
        QVERIFY(db.open() &&
                query.exec("SELECT fingerprint, operation, result, last_write_result, configured "
                           "FROM unit_latest ORDER BY time DESC"));
        while (query.next())
            rows << QStringList{query.value(0).toString().left(12), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString(),
                                query.value(4).toString()}
                        .join('/');
        // As the README asks it: failed, and not configured since.
        QVERIFY(
            query.exec("SELECT fingerprint FROM unit_latest WHERE configured = 0 AND last_write_result IN "
                       "('failed', 'refused', 'interrupted', 'attempted')") &&
            query.next());
        QCOMPARE(query.value(0).toString(), units[2]);
        QVERIFY(!query.next());
    }
    QSqlDatabase::removeDatabase("view");
    QCOMPARE(rows, QStringList({units[2].left(12) + "/read/done/refused/0",
                                units[1].left(12) + "/write/done/done/1",
                                units[0].left(12) + "/write/done/done/1"}));

    // A write's source is its file and that file's hash, as before.
    m_pSim->WithDevice([](CSimDevice& device) { device.ClearFaults(); });
    const QString strFile = m_pFolder->FilePath("unit.bin");
    QVERIFY2(Run({"read", "--port", "SIM", "--out", strFile, "--record", strRecord}) == 0,
             qPrintable(m_strErr));
    QCOMPARE(Run({"write", "--port", "SIM", "--in", strFile, "--record", strRecord}), 0);
    const QJsonArray written = history({"--limit", "1"});
    QCOMPARE(written[0]["source"].toString(), QFileInfo(strFile).absoluteFilePath());
    QCOMPARE(
        written[0]["sourceHash"].toString(),
        QString::fromLatin1(
            QCryptographicHash::hash(m_pFolder->ReadFile("unit.bin"), QCryptographicHash::Sha256).toHex()));
}

void TestCli::reportColumns()
{
    // A new report names every setting written; one an earlier version began keeps its columns.
    const QString strReport = m_pFolder->FilePath("report.csv");
    QCOMPARE(Run({"set", "--port", "SIM", "--fail", "21.5", "--cold-junction", "off", "--band", "5",
                  "--filter", "2.5", "--report", strReport}),
             0);
    const QList<QStringList> report = CCsvParser::Parse(m_pFolder->ReadFile("report.csv"));
    QCOMPARE(report.size(), 2);
    QCOMPARE(report[0].mid(report[0].size() - 4),
             QStringList({"failOutput", "coldJunction", "peakBand", "filterTime"}));
    QCOMPARE(report[1].mid(report[1].size() - 4), QStringList({"21.5", "false", "5", "2.5"}));
    // The settings' hash, as the record has it.
    const QString strHash = report[1][int(report[0].indexOf("sourceHash"))];
    QCOMPARE(Run({"history", "--operation", "write", "--json"}), 0);
    QCOMPARE(QJsonDocument::fromJson(m_strOut.toUtf8()).array()[0].toObject()["sourceHash"].toString(),
             strHash);
    const QByteArray older =
        "time,port,version,bootVersion,sensor,lowLimit,highLimit,unit,dacLow,dacHigh,result,"
        "backup,fingerprint,serial,station,operator,start,duration,sourceHash,verified,reason,"
        "partial,step,reasonKey,ambiguous\n";
    m_pFolder->WriteFile("older.csv", older);
    QCOMPARE(Run({"set", "--port", "SIM", "--filter", "3", "--report", m_pFolder->FilePath("older.csv")}), 0);
    const QList<QStringList> kept = CCsvParser::Parse(m_pFolder->ReadFile("older.csv"));
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[1].size(), kept[0].size());
    QCOMPARE(kept[0].size(), 25);
    QVERIFY(m_pFolder->ReadFile("older.csv").startsWith(older));
    // Another filter time alone is other settings.
    const QString strOther = kept[1][int(kept[0].indexOf("sourceHash"))];
    QVERIFY(strOther.size() == 64 && strOther != strHash);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
