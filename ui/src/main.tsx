import { createRoot } from 'react-dom/client';
import { installTitleTooltips } from './components/titleTooltips';
import { pickRootView, rootElement } from './root';
import './styles/index.css';

installTitleTooltips();
createRoot(document.getElementById('root')!).render(rootElement(pickRootView(window.location.search)));
