/** The contact list's pages and the contact import, through `appQueryCache`. */
import { mutationOptions, queryOptions } from "@tanstack/react-query";
import { contactImportApi, eventsApi } from "../backend/index";
import type { ContactFile } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

export const CONTACTS_PAGE_SIZE = 20;

const contactsKey = keyFamily<[number, string]>("contacts");

export const contactsQuery = (page: number, search: string) =>
  queryOptions({
    queryKey: contactsKey.of(page, search),
    queryFn: () =>
      eventsApi.getOwnerContacts({ page, limit: CONTACTS_PAGE_SIZE, search: search === "" ? undefined : search }),
    staleTime: 60 * SECOND_MS,
  });

export const importPreviewMutation = mutationOptions({
  mutationFn: (file: ContactFile) => contactImportApi.preview(file),
});

/** Every cached page may hold other contacts after an import. */
export const importContactsMutation = mutationOptions({
  mutationFn: (file: ContactFile) => contactImportApi.importContacts(file),
  onSuccess: () => invalidateQueries(contactsKey.all),
});
