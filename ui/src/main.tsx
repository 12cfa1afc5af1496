import { createRoot } from 'react-dom/client';
import { pickRootView, rootElement } from './root';
import './styles/index.css';

createRoot(document.getElementById('root')!).render(rootElement(pickRootView(window.location.search)));
