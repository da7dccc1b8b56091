/** The sidebar's navigation entries and the rules for which one is active and where headings go. */
import {
  Calendar,
  ChartColumn,
  DollarSign,
  LayoutDashboard,
  MessageCircle,
  MessageSquare,
  Users,
  Building,
  Wallet,
  Search,
  Shield,
  Bell,
} from "lucide-react";
import type { LucideIcon } from "lucide-react";
import { isEventView } from "./view-ids";
import type { ViewId } from "./view-ids";

export interface NavEntry {
  id: ViewId;
  label: string;
  icon: LucideIcon;
  section?: string;
}

export const MY_EVENTS_ENTRY: ViewId = "my-events";

export const navEntries: readonly NavEntry[] = [
  { id: "dashboard", label: "Dashboard", icon: LayoutDashboard },
  { id: "analytics", label: "Analytics", icon: ChartColumn, section: "INSIGHTS" },
  { id: "revenue", label: "Revenue", icon: DollarSign, section: "INSIGHTS" },
  { id: "my-events", label: "My Events", icon: Calendar, section: "MANAGE" },
  { id: "my-list", label: "My List", icon: Users, section: "MANAGE" },
  { id: "my-venues", label: "My Venues", icon: Building, section: "MANAGE" },
  { id: "messaging", label: "Messages", icon: MessageCircle, section: "MANAGE" },
  { id: "text-blasts", label: "Text Blast", icon: MessageSquare, section: "MANAGE" },
  { id: "wallet", label: "Wallet", icon: Wallet, section: "MANAGE" },
  { id: "search", label: "Search", icon: Search, section: "SOCIAL" },
  { id: "notifications", label: "Notifications", icon: Bell, section: "SOCIAL" },
];

/** The administration console's entry, listed only for administrators (the backend refuses anybody else). */
export const adminEntry: NavEntry = { id: "admin", label: "Admin", icon: Shield, section: "ADMIN" };

/** The entries for a user of this role: everybody's, and the console's for an administrator. */
export function entriesFor(role: string | null | undefined): readonly NavEntry[] {
  return role === "admin" ? [...navEntries, adminEntry] : navEntries;
}

/** The entry whose pill counts unread notifications. */
export const NOTIFICATIONS_ENTRY: ViewId = "notifications";

/** The event workspace is part of My Events, so its tabs light that entry. */
export function isEntryActive(entryId: string, activeView: string): boolean {
  if (isEventView(activeView)) return entryId === MY_EVENTS_ENTRY;
  return entryId === activeView;
}

/** The heading drawn before the entry at `index`, if any: where a set section begins. */
export function headingBefore(entries: readonly NavEntry[], index: number): string | undefined {
  const section = entries[index]?.section;
  if (section === undefined) return undefined;
  return index === 0 || entries[index - 1]?.section !== section ? section : undefined;
}
