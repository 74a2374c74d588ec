// The lines of the conversion log and the status texts of a batch, each format by name.
// The walks (batch/batch.cpp) and the conversion of one document
// (batch/convert_document.cpp) write them with PrintToChannel and PrintToBuffer; the formats
// use only "%d", "%s" and "%%". Also the alerts of "Save log" that hostsim tells apart.
#pragma once

// ---- the conversion log, in the order a batch can write them ----------------------------

// The batch starts, before the counting walk.
constexpr char kLogCounting[] = "Counting documents...\n";
// After the counting walk, also when it was cancelled: documentsFound.
constexpr char kLogDocumentsFound[] = "%d documents found\n";
// Before the converting walk, when the count was not cancelled.
constexpr char kLogConverting[] = "Converting documents...\n";
// A folder of the converting walk that cannot be listed (or not whole), or a link to a
// folder that the walk cannot check: its path name, with slashes.
constexpr char kLogFolderNotOpened[] = "Can't open folder '%s'\n";
// Each document that the converting walk hands over, before the overwrite test: the FM
// file's name without its folder. One of the four outcome lines below follows it, unless
// the batch was cancelled while the document was open.
constexpr char kLogDocumentStarted[] = "Converting document '%s'\n";
// Outcome: overwriting is off and the MIF file exists; the document is skipped. The MIF
// file's full path name.
constexpr char kLogMifExists[] = "File '%s' already exists\n";
// Outcome: the host did not open the FM file.
constexpr char kLogNotOpened[] = "Can't open the document\n";
// Outcome: the host did not save the MIF file, or the MIF name is not safe to save to.
constexpr char kLogNotSaved[] = "Can't save converted document\n";
// Outcome: the MIF file was saved: the FM file's name without its folder, its number of
// body pages and the page word (PageWord).
constexpr char kLogDocumentConverted[] = "Document '%s' (%d %s) converted successfully\n";
// After the converting walk, also when it was cancelled: documentsConverted,
// documentsFound, bodyPagesConverted and the page word.
constexpr char kLogSummary[] = "%d of %d documents (%d %s) converted successfully\n";
// After kLogDocumentsFound or kLogSummary when that walk was cancelled.
constexpr char kLogCancelled[] = "Cancelled\n";

// The page words of kLogDocumentConverted and kLogSummary: one body page, or any other count.
constexpr char kPageWordOne[] = "body page";
constexpr char kPageWordOther[] = "body pages";

// ---- the status text (item 9 of the converter dialog) ------------------------------------

constexpr char kStatusIdle[] = "Idle"; // between batches
constexpr char kStatusCounting[] = "Counting documents...";
// While counting, at each FM file counted: documentsFound so far.
constexpr char kStatusCountingSoFar[] = "Counting documents... %d";
constexpr char kStatusConverting[] = "Converting documents...";
// Before each document: the share of the found documents done with it, in percent.
constexpr char kStatusConvertingPercent[] = "Converting documents... %d%%";

// ---- the alerts of "Save log" (log/results.cpp) -------------------------------------------

// The chosen file cannot be written, so nothing was saved: its name, or, without a name or
// the memory for the text, the second form.
constexpr char kAlertLogNotSaved[] = "Unable to save the log to '%s'.";
constexpr char kAlertLogNotSavedNoName[] = "Unable to save the log.";
