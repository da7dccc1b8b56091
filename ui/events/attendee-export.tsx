/** The guest list as a spreadsheet file, with the search and status filter in use. */
import { exportsApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { ExportButton } from "../frame/export-button";

export interface AttendeeExportProps {
  eventId: BackendId;
  search: string;
  /** "" for every status. */
  status: string;
}

export function AttendeeExport({ eventId, search, status }: AttendeeExportProps) {
  const filters = { ...(search === "" ? {} : { search }), ...(status === "" ? {} : { status }) };
  return <ExportButton ask={() => exportsApi.exportEventAttendees(eventId, filters)} />;
}
