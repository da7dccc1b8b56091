import { apiClient } from "./api-client";

/** A contact file as the organiser chose it; phones without a country code read in `defaultCountry`. */
export interface ContactFile {
  csv: string;
  /** Two letters, such as "US" (the backend's default when left out). */
  defaultCountry?: string;
}

export interface ImportPreviewRow {
  line?: number;
  firstName?: string | null;
  lastName?: string | null;
  phoneNumber?: string | null;
  email?: string | null;
}

export interface RejectedLine {
  line?: number;
  reason?: string;
}

export interface ImportPreview {
  contactCount?: number;
  duplicatesMerged?: number;
  rows?: ImportPreviewRow[];
  rejectedCount?: number;
  rejected?: RejectedLine[];
}

export interface ImportResult {
  added?: number;
  completed?: number;
  alreadyContacts?: number;
  duplicatesMerged?: number;
  rejectedCount?: number;
}

/** Bringing contacts in from a CSV file: a preview that writes nothing, then the import in one go. */
export const contactImportApi = {
  preview: (file: ContactFile) => apiClient.post<ImportPreview>("/api/owner-contacts/import/preview", file),
  importContacts: (file: ContactFile) => apiClient.post<ImportResult>("/api/owner-contacts/import", file),
} as const;
