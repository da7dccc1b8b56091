/**
 * Bringing contacts in from a CSV file: the file is checked by the backend first and the organiser
 * sees the first rows and every rejected line before anything is written; the import then writes
 * all contacts at once or none.
 */
import { useMutation } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useState } from "react";
import type { ImportPreview, ImportResult } from "../backend/index";
import { errorMessageOf } from "../frame/error-message";
import { Modal } from "../frame/modal";
import { importContactsMutation, importPreviewMutation } from "./contact-queries";

/** Countries whose national numbers the backend reads; others need numbers written with "+". */
export const IMPORT_COUNTRIES: readonly (readonly [string, string])[] = [
  ["US", "United States"],
  ["CA", "Canada"],
  ["GB", "United Kingdom"],
  ["IE", "Ireland"],
  ["AU", "Australia"],
  ["NZ", "New Zealand"],
  ["DE", "Germany"],
  ["FR", "France"],
  ["ES", "Spain"],
  ["IT", "Italy"],
  ["NL", "Netherlands"],
  ["MX", "Mexico"],
  ["BR", "Brazil"],
  ["IN", "India"],
  ["JP", "Japan"],
  ["ZA", "South Africa"],
];

const BUTTON = "rounded-lg px-4 py-2 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-50";

export function importSummary(result: ImportResult): string {
  const parts = [`${result.added ?? 0} new contacts added`];
  if ((result.completed ?? 0) > 0) parts.push(`${result.completed ?? 0} existing contacts completed`);
  if ((result.alreadyContacts ?? 0) > 0) parts.push(`${result.alreadyContacts ?? 0} already in your list from events`);
  return `${parts.join(", ")}.`;
}

function PreviewTable({ preview }: { preview: ImportPreview }) {
  const rows = preview.rows ?? [];
  const rejected = preview.rejected ?? [];
  const rejectedCount = preview.rejectedCount ?? 0;
  return (
    <div className="flex flex-col gap-3 text-sm">
      <p className="text-white">
        {`${preview.contactCount ?? 0} contacts ready to import`}
        {(preview.duplicatesMerged ?? 0) > 0 ? `, ${preview.duplicatesMerged ?? 0} duplicate lines merged` : ""}
      </p>
      {rows.length > 0 ? (
        <table className="w-full text-left">
          <caption className="sr-only">First contacts in the file</caption>
          <thead className="text-xs text-quiet">
            <tr>
              <th className="py-1 font-medium">Line</th>
              <th className="py-1 font-medium">Name</th>
              <th className="py-1 font-medium">Phone</th>
              <th className="py-1 font-medium">Email</th>
            </tr>
          </thead>
          <tbody className="text-body">
            {rows.map((row, index) => (
              <tr key={row.line ?? index} className="border-t border-white/5">
                <td className="py-1 tabular-nums">{row.line}</td>
                <td className="py-1">{`${row.firstName ?? ""} ${row.lastName ?? ""}`}</td>
                <td className="py-1">{row.phoneNumber ?? "-"}</td>
                <td className="py-1">{row.email ?? "-"}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
      {rejectedCount > 0 ? (
        <div className="flex flex-col gap-1">
          <p className="text-amber-300">{`${rejectedCount} lines will be left out:`}</p>
          <ul className="max-h-32 overflow-y-auto text-xs text-body">
            {rejected.map((line, index) => (
              <li key={`${line.line ?? index}`}>{`Line ${line.line ?? "?"}: ${line.reason ?? ""}`}</li>
            ))}
            {rejectedCount > rejected.length ? <li>{`and ${rejectedCount - rejected.length} more`}</li> : null}
          </ul>
        </div>
      ) : null}
    </div>
  );
}

export function ContactImportDialog({ onClose }: { onClose: () => void }) {
  const [csv, setCsv] = useState<string | null>(null);
  const [country, setCountry] = useState("US");
  const [readFailure, setReadFailure] = useState("");
  const preview = useMutation(importPreviewMutation);
  const importing = useMutation(importContactsMutation);

  const choose = async (file: File | undefined) => {
    setReadFailure("");
    preview.reset();
    importing.reset();
    if (file === undefined) return;
    try {
      const text = await file.text();
      setCsv(text);
      preview.mutate({ csv: text, defaultCountry: country });
    } catch (failed) {
      setReadFailure(errorMessageOf(failed) || "The file could not be read.");
    }
  };
  const changeCountry = (chosen: string) => {
    setCountry(chosen);
    importing.reset();
    if (csv !== null) preview.mutate({ csv, defaultCountry: chosen });
  };
  const failure =
    readFailure ||
    (preview.isError ? errorMessageOf(preview.error) || "The file could not be checked." : "") ||
    (importing.isError ? errorMessageOf(importing.error) || "Nothing was imported; try again." : "");
  const ready = preview.data?.contactCount ?? 0;

  return (
    <Modal labelledBy="contact-import-title" onClose={onClose} panelClassName="max-w-2xl p-6 gap-4">
      <button
        type="button"
        aria-label="Close"
        onClick={onClose}
        className="absolute top-4 right-4 rounded-md p-1 text-quiet hover:text-white"
      >
        <X size={18} aria-hidden="true" />
      </button>
      <h2 id="contact-import-title" className="text-lg font-semibold text-white">
        Import contacts
      </h2>
      <p className="text-sm text-quiet">
        A CSV file with a name, phone and e-mail column. Lines with the same phone number become one contact.
      </p>
      <div className="flex flex-wrap items-end gap-4">
        <label className="flex flex-col gap-1 text-sm text-quiet">
          CSV file
          <input
            type="file"
            accept=".csv,text/csv"
            onChange={(changed) => void choose(changed.target.files?.[0])}
            className="text-sm text-body"
          />
        </label>
        <label className="flex flex-col gap-1 text-sm text-quiet">
          Numbers without a country code are from
          <select
            value={country}
            onChange={(changed) => changeCountry(changed.target.value)}
            className="rounded-lg border border-white/10 bg-neutral-950 px-3 py-2 text-sm text-white"
          >
            {IMPORT_COUNTRIES.map(([code, name]) => (
              <option key={code} value={code}>
                {name}
              </option>
            ))}
          </select>
        </label>
      </div>
      {preview.isPending ? <p className="text-sm text-quiet">Checking the file...</p> : null}
      {preview.data && !importing.isSuccess ? <PreviewTable preview={preview.data} /> : null}
      {importing.data ? (
        <p role="status" className="text-sm text-emerald-300">
          {importSummary(importing.data)}
        </p>
      ) : null}
      {failure !== "" ? (
        <p role="alert" className="text-sm text-red-400">
          {failure}
        </p>
      ) : null}
      <div className="flex justify-end gap-3">
        <button type="button" className={`${BUTTON} border border-white/10 text-body`} onClick={onClose}>
          {importing.isSuccess ? "Done" : "Cancel"}
        </button>
        {!importing.isSuccess ? (
          <button
            type="button"
            className={`${BUTTON} bg-blue-600 text-white`}
            disabled={csv === null || ready === 0 || preview.isPending || importing.isPending}
            onClick={() => {
              if (csv !== null) importing.mutate({ csv, defaultCountry: country });
            }}
          >
            {importing.isPending ? "Importing..." : `Import ${ready} contacts`}
          </button>
        ) : null}
      </div>
    </Modal>
  );
}
