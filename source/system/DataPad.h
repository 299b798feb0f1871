#pragma once

#include "FileSource.h"
#include "ScopelixV2DataExport.h"

#include <QString>

#include <iosfwd>
#include <memory>

namespace NVirdak {
namespace NLibQ7Plc {
class CScopelixQ5Data;
} // namespace NLibQ7Plc
} // namespace NVirdak

// The source of the controllers' native trace files (".pad" gzip-compressed, ".dat" plain; a
// file of any other suffix is read as tab-separated text): the time IO "t" from the trace's time
// stamps, seven IOs per recorded drive axis (the axis name followed by "_Output", "_PosL",
// "_PosM", "_PosNomL", "_PosNomM", "_TimeL", "_TimeM"), then one IO per recorded signal: the
// analog ones ("Double"), the digital ones ("Integer") and the boolean ones ("Bool"). A changed
// file is read again once its last change is 500 ms old (FileSource).
//
// Names in the file are UTF-8 when their bytes are valid UTF-8 (what the program writes), else
// Latin-1 (older files).
//
// Threading: init(const QString&) runs on the controller's loading thread; everything else on
// the GUI thread.
class SCOPELIXV2DATA_EXPORT DataPad : public FileSource
{
    Q_OBJECT

public:
    explicit DataPad(QObject* parent = nullptr);
    ~DataPad() override;

    // Makes the source "Clipboard" from tab-separated text; throws std::runtime_error when the
    // text cannot be read.
    void fromClipboard(const QString& text);

public slots:
    // Reads the file into a new trace. Throws std::logic_error when the reader cut the samples
    // ("Too many samples, samplecount was cut to " and the number kept; the trace keeps them, so
    // open still builds the source) or found the format broken. A native trace whose reading
    // stops before the end of its data keeps what was read and throws PartialRead, whose text
    // says where and why (clauses joined by "; "): cut inside its samples ("the trace ends
    // inside sample " i " of " n "; the first " i " samples were read: " and the cause), or after
    // them ("the trace ends after its " n " samples, before its end", "; its extension was not
    // read whole" where the data end inside it, ": " and the cause); failing to read ("reading
    // the trace fails inside sample " i ..., or "reading the trace fails after its " n ..., as for
    // a cut, the cause the system's text); an extension of a version
    // the reader does not know ("its extension (version " v ") was not read: full names, labels
    // and boolean IOs are missing"), one that holds a label of such a version ("its extension
    // holds a label of version " v ", which is not read: full names, labels and boolean IOs are
    // missing"), a damaged one ("its extension is damaged: " the cause "; what follows the
    // damage was not read"), bytes after a whole extension (n " bytes after its extension were
    // not read"). Where the reading stops inside an extension that holds full names (cut, failing
    // or damaged), the text goes on "; " k " of its " n " full names were taken" ("; its full
    // name was taken", "... was not taken" for one): those read before the stop, as far as each
    // is what the header's short name was made from; the other signals keep the short names.
    // Where a ".pad"'s gzip stream ends early, the text ends "; the samples kept could not be
    // checked against the file's checksum". open builds the source from what was read; a reload
    // takes it where the file is whole (PartialRead::isWhole).
    // std::runtime_error for every other failure: "Read error: the file ends inside its header";
    // the system's text for the failing call's error number, else "Read error: " and the cause,
    // among them a ".pad" whose gzip stream is damaged (it does not inflate, does not match its
    // CRC-32 or length, or has bytes after it). When memory runs out the trace is freed and the
    // text is "Read error: not enough memory for " and the path; a trace that would give more
    // than 65535 IOs besides the time IO (seven per axis, the signals, the boolean entries) is
    // refused the same way.
    void init(const QString& path) override;
    // Reads nothing: native traces come from files.
    void init(std::istream* stream) override;
    // Replaces the IOs by those of the trace the last read left. Precondition: a read succeeded
    // or threw the sample-count error or PartialRead.
    void open(const QString& path) override;
    // Reads tab-separated text held in memory (zero-terminated; the line breaks are overwritten)
    // into a new trace; throws like init(const QString&).
    virtual void init(char* text);

private:
    // The IOs of the trace: "t", then, with axes true, those of the axes, then the signals. When
    // memory runs out, the partial IOs and the trace are freed, the source keeps an empty "t" and
    // std::runtime_error "Read error: not enough memory for " and the file name is thrown: the
    // open fails as the read would (a reload logs it and keeps the empty "t").
    void buildIOs(bool axes);
    void buildTraceIOs(bool axes);

    std::unique_ptr<NVirdak::NLibQ7Plc::CScopelixQ5Data> mTrace;
};
