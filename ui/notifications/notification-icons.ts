/** The icon of each notification type; any other type shows a bell. */
import { Bell, Calendar, CreditCard, Heart, MessageCircle, UserPlus } from "lucide-react";
import type { LucideIcon } from "lucide-react";

export const notificationTypeIcons: Readonly<Record<string, LucideIcon>> = {
  follow: UserPlus,
  team_invitation: UserPlus,
  rsvp: Calendar,
  event_update: Calendar,
  payment: CreditCard,
  like: Heart,
  comment: MessageCircle,
  chat: MessageCircle,
};

export function iconForType(type: string | null | undefined): LucideIcon {
  return (type && Object.hasOwn(notificationTypeIcons, type) ? notificationTypeIcons[type] : undefined) ?? Bell;
}
