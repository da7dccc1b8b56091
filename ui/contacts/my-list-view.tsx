/** The organiser's contacts a page at a time, with a search applied on Enter and a details dialog. */
import { useQuery } from "@tanstack/react-query";
import { ChevronLeft, ChevronRight, Search, Upload } from "lucide-react";
import { useState } from "react";
import { exportsApi } from "../backend/index";
import { ExportButton } from "../frame/export-button";
import { formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { ContactAvatar, contactName } from "./contact-avatar";
import { ContactDialog } from "./contact-dialog";
import { ContactImportDialog } from "./contact-import-dialog";
import { CONTACTS_PAGE_SIZE, contactsQuery } from "./contact-queries";
import { contactKey } from "./contact-records";
import type { Contact } from "./contact-records";
import { formatUsPhone } from "./format-us-phone";

const COLUMNS = "grid grid-cols-[2fr_2fr_1fr_1fr] items-center gap-3";

/** What the Contact column shows: the phone, else the e-mail, else a dash. */
export function contactLine(contact: Contact): string {
  if (contact.phoneNumber) return formatUsPhone(contact.phoneNumber);
  if (contact.email) return contact.email;
  return "-";
}

export const pageCount = (total: number) => Math.ceil(total / CONTACTS_PAGE_SIZE);

function ContactRow({ contact, onOpen }: { contact: Contact; onOpen: () => void }) {
  return (
    <li>
      <button type="button" onClick={onOpen} className={`${COLUMNS} w-full px-4 py-3 text-left hover:bg-white/[0.03]`}>
        <span className="flex min-w-0 items-center gap-3">
          <ContactAvatar contact={contact} size="small" />
          <span className="min-w-0">
            <span className="block truncate text-sm font-medium text-white">{contactName(contact)}</span>
            {contact.userName ? <span className="block truncate text-xs text-quiet">@{contact.userName}</span> : null}
          </span>
        </span>
        <span className="truncate text-sm text-body">{contactLine(contact)}</span>
        <span className="text-sm text-body tabular-nums">{contact.eventCount ?? 0}</span>
        <span className="text-sm text-quiet">
          {contact.lastSeenAt != null ? formatRelativeTime(contact.lastSeenAt) : "-"}
        </span>
      </button>
    </li>
  );
}

export function MyListView() {
  const [page, setPage] = useState(1);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [shown, setShown] = useState<Contact | null>(null);
  const [importing, setImporting] = useState(false);
  const { data, isPending, isError } = useQuery(contactsQuery(page, search));
  const contacts = isError ? [] : (data?.contacts ?? []);
  const total = !isError && typeof data?.total === "number" ? data.total : 0;
  const hasNext = !isError && data?.hasNext === true;
  // A broad search counts only so far: its total and page count read "at least".
  const more = !isError && data?.totalIsLowerBound === true ? "+" : "";

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-white">My List</h1>
          <p className="text-sm text-quiet">{`${total.toLocaleString()}${more} people across all events`}</p>
        </div>
        <div className="flex items-center gap-3">
          <ExportButton ask={() => exportsApi.exportContacts(search)} />
          <button
            type="button"
            onClick={() => setImporting(true)}
            className="flex items-center gap-2 rounded-lg border border-white/10 px-3 py-2 text-sm text-body hover:text-white"
          >
            <Upload size={15} aria-hidden="true" />
            Import CSV
          </button>
          <form
            role="search"
            className="relative"
            onSubmit={(submitted) => {
              submitted.preventDefault();
              setSearch(typed);
              setPage(1);
            }}
          >
            <Search
              size={16}
              aria-hidden="true"
              className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-quiet"
            />
            <input
              type="search"
              aria-label="Search contacts"
              placeholder="Search contacts..."
              value={typed}
              onChange={(changed) => setTyped(changed.target.value)}
              className="w-64 rounded-lg border border-white/10 bg-white/[0.03] py-2 pr-3 pl-9 text-sm text-white placeholder:text-quiet"
            />
          </form>
        </div>
      </header>

      <Panel>
        <div
          className={`${COLUMNS} border-b border-white/10 px-4 py-2 text-xs font-medium text-quiet`}
          aria-hidden="true"
        >
          <span>Name</span>
          <span>Contact</span>
          <span>Events</span>
          <span>Last Seen</span>
        </div>
        {isPending ? (
          <LoadingBlock />
        ) : contacts.length === 0 ? (
          <MessageBlock message={search !== "" ? "No contacts found" : "No contacts yet"} />
        ) : (
          <ul aria-label="Contacts" className="divide-y divide-white/5">
            {contacts.map((contact, index) => (
              <ContactRow key={contactKey(contact, index)} contact={contact} onOpen={() => setShown(contact)} />
            ))}
          </ul>
        )}
        {total > 0 ? (
          <nav aria-label="Pages" className="flex items-center justify-between border-t border-white/10 px-4 py-3">
            <p className="text-sm text-quiet">{`Page ${page} of ${pageCount(total)}${more}`}</p>
            <div className="flex gap-2">
              <button
                type="button"
                aria-label="Previous page"
                disabled={page <= 1}
                onClick={() => setPage(page - 1)}
                className="rounded-md border border-white/10 p-1.5 text-body disabled:opacity-40"
              >
                <ChevronLeft size={16} aria-hidden="true" />
              </button>
              <button
                type="button"
                aria-label="Next page"
                disabled={!hasNext}
                onClick={() => setPage(page + 1)}
                className="rounded-md border border-white/10 p-1.5 text-body disabled:opacity-40"
              >
                <ChevronRight size={16} aria-hidden="true" />
              </button>
            </div>
          </nav>
        ) : null}
      </Panel>
      {shown !== null ? <ContactDialog contact={shown} onClose={() => setShown(null)} /> : null}
      {importing ? <ContactImportDialog onClose={() => setImporting(false)} /> : null}
    </div>
  );
}
