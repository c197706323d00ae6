// A client for the automation check that sends what a command line cannot hold:
//   automation_client BYTES   calls ImportFromXML with an XML document of about BYTES bytes
//                             (vType 2) and prints "()" or the error's name and text.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const qsizetype bytes = qsizetype(std::strtoll(argv[1], nullptr, 10));
    // One row whose one attribute holds the bulk: a well-formed document of the size asked.
    const QString head = R"(<X><KORBINET_XML SourceApp="big"/><FIELD Name="a" FieldType="string"/><ROW a=")";
    const QString tail = R"("/></X>)";
    QString xml = head + QString(qMax<qsizetype>(0, bytes - head.size() - tail.size()), QChar('x')) + tail;
    QDBusMessage call = QDBusMessage::createMethodCall("Korbinet.App", "/App", "Korbinet.IApp", "ImportFromXML");
    call << xml << QVariant::fromValue(qint16(2));
    xml.clear();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 120000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        std::printf("%s: %s\n", qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
    else
        std::printf("()\n");
    return 0;
}
