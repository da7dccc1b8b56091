/** The event workspace's tabs in display order, each with the content it shows for an event. */
import {
  ChartColumn,
  Calendar,
  CircleCheck,
  DollarSign,
  MapPin,
  MessageSquare,
  Tag,
  Ticket,
  UserPlus,
  Users,
} from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import type { BackendId } from "../backend/index";
import { EventAnalyticsTab } from "./event-analytics-tab";
import { AttendeesTab } from "./event-attendees-tab";
import { CheckInsTab } from "./event-check-ins-tab";
import { GeofencingTab } from "./event-geofencing-tab";
import { MarketingTab } from "./event-marketing-tab";
import { EventOverviewTab } from "./event-overview-tab";
import { PricingTab } from "./event-pricing-tab";
import { EventRevenueTab } from "./event-revenue-tab";
import { EventTeamTab } from "./event-team-tab";
import { EventTextBlastTab } from "./event-text-blast-tab";

export interface WorkspaceTab {
  id: string;
  label: string;
  icon: LucideIcon;
  content: (eventId: BackendId) => ReactNode;
}

export const workspaceTabs: readonly WorkspaceTab[] = [
  { id: "event-overview", label: "Overview", icon: Calendar, content: (id) => <EventOverviewTab eventId={id} /> },
  { id: "event-analytics", label: "Analytics", icon: ChartColumn, content: (id) => <EventAnalyticsTab eventId={id} /> },
  { id: "event-revenue", label: "Revenue", icon: DollarSign, content: (id) => <EventRevenueTab eventId={id} /> },
  { id: "event-attendees", label: "Attendees", icon: Users, content: (id) => <AttendeesTab eventId={id} /> },
  { id: "event-check-ins", label: "Check-Ins", icon: CircleCheck, content: (id) => <CheckInsTab eventId={id} /> },
  {
    id: "event-text-blast",
    label: "Text Blast",
    icon: MessageSquare,
    content: (id) => <EventTextBlastTab eventId={id} />,
  },
  { id: "event-pricing", label: "Pricing", icon: Ticket, content: (id) => <PricingTab eventId={id} /> },
  { id: "event-team", label: "Team", icon: UserPlus, content: (id) => <EventTeamTab eventId={id} /> },
  { id: "event-marketing", label: "Marketing", icon: Tag, content: (id) => <MarketingTab eventId={id} /> },
  { id: "event-geofencing", label: "Geofencing", icon: MapPin, content: (id) => <GeofencingTab eventId={id} /> },
];

/** The tab for a view id; an "event-" id without a tab of its own opens the overview. */
export function tabFor(viewId: string): WorkspaceTab {
  const tab = workspaceTabs.find((candidate) => candidate.id === viewId) ?? workspaceTabs[0];
  if (tab === undefined) throw new Error("The workspace has no tabs");
  return tab;
}
